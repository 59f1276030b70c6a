#include "app/Application.h"

#include "app/core/ActionQueue.h"
#include "app/core/DebounceManager.h"
#include "platform/BuildSettings.h"
#include "services/ConfigurationService.h"
#include "platform/Logger.h"
#include "platform/UnixSignals.h"

#include <QApplication>

namespace sv {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger("com.sonvale", "Application");
    return logger;
}
} // namespace

Application::Application() = default;

Application::~Application() = default;

int Application::run(int argc, char **argv)
{
    platform::installMessageHandler();
    QApplication::setOrganizationName(QStringLiteral("sonvale"));
    QApplication::setApplicationName(QStringLiteral("sonvale"));
    QApplication::setApplicationVersion(QStringLiteral(SONVALE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);

    platform::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &platform::UnixSignals::terminationRequested, &app, [](int number) {
        log().info(QStringLiteral("Signal %1 received, quitting").arg(number));
        QApplication::quit();
    });

    const auto &settings = platform::BuildSettings::instance();
    log().info(QStringLiteral("Sonvale %1 started; backend %2")
                   .arg(QApplication::applicationVersion(), settings.url(QStringLiteral("backend/baseUrl")).toString(QUrl::RemoveQuery)));

    // Shared instances the rest of the run relies on: the stored settings, the start-up action queue,
    // the application-wide debounce.
    const auto &configuration = ConfigurationService::shared();
    SVActionQueueService::shared();
    m_debounce = std::make_unique<DebounceManager>(2.0);
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(configuration.isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));

    const int code = QApplication::exec();
    log().info(QStringLiteral("Sonvale quit"));
    return code;
}

} // namespace sv
