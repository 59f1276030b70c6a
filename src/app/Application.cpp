#include "app/Application.h"

#include "app/CompositionRoot.h"
#include "app/QmlTypes.h"
#include "audio/engine/Engine.h"
#include "services/device/NetworkMonitorService.h"
#include "services/device/NotificationService.h"
#include "auth/AuthenticationManager.h"
#include "auth/RedirectHandOver.h"
#include "platform/BuildSettings.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/AnalyticsClient.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "platform/Logger.h"
#include "platform/UnixSignals.h"

#include <QApplication>
#include <QDBusConnection>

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
    app.setProperty("buildNumber", QStringLiteral(SONVALE_BUILD));

    // A launch by the browser's sign-in redirect hands the address to the running instance and ends.
    const QUrl redirectUri(platform::BuildSettings::instance().value(QStringLiteral("identity/redirectUri")));
    const auto redirect = RedirectHandOver::redirectArgument(QApplication::arguments(), redirectUri);
    if (redirect && RedirectHandOver::forward(QDBusConnection::sessionBus(), *redirect))
        return 0;

    platform::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &platform::UnixSignals::terminationRequested, &app, [](int number) {
        log().info(QStringLiteral("Signal %1 received, quitting").arg(number));
        QApplication::quit();
    });

    const auto &settings = platform::BuildSettings::instance();
    log().info(QStringLiteral("Sonvale %1 started; backend %2")
                   .arg(QApplication::applicationVersion(), settings.url(QStringLiteral("backend/baseUrl")).toString(QUrl::RemoveQuery)));

    // Every service and manager, built once in order and owned here. The start-up configuration is
    // run by the player screen when it first appears, not here.
    RootEnvironment environment;
    m_root = std::make_unique<CompositionRoot>(std::move(environment));
    CompositionRoot &root = *m_root;
    registerSharedManagers();
    log().info(QStringLiteral("Audio output: %1").arg(root.engine().outputName()));
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(root.configuration().isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));

    // Crash reporting and analytics come up before anything can fail or be counted.
    root.crashReporting().startClients(root.defaults());
    AnalyticManager().initializeEngines();
    AnalyticManager::track(AnalyticEvent::appOpened);

    // Sign-in redirects reach the sign-in service from later launches over the session bus, or from
    // this launch's own command line.
    auto &authentication = root.authentication();
    RedirectHandOver redirects(QDBusConnection::sessionBus(), redirectUri,
                               [&authentication](const QUrl &url) { return authentication.handleRedirect(url); });
    redirects.registerInstance();
    if (redirect)
        authentication.handleRedirect(*redirect);

    root.notifications().setUpAtLaunch(root.desktopNotifications());
    // Reachability runs from the first screen on; with no screens yet it starts with the application.
    root.network().start();

    const int code = QApplication::exec();

    // A normal termination closes the pulse listening session, says goodbye and sends what is queued.
    auto &pulse = root.pulseAnalytics();
    pulse.endSession();
    pulse.reset();
    AnalyticManager::track(AnalyticEvent::appQuit);
    AnalyticManager::track(AnalyticEvent::appClosed);
    AnalyticManager().flush();
    root.analyticsClient().flushAndWait(3000);
    root.defaults().sync();
    log().info(QStringLiteral("Sonvale quit"));
    m_root.reset();
    return code;
}

} // namespace sv
