#include "app/Application.h"

#include "app/ServiceWiring.h"
#include "services/device/NetworkMonitorService.h"
#include "playback/ActionQueue.h"
#include "audio/engine/Engine.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/TelemetryBridge.h"
#include "core/DebounceManager.h"
#include "auth/AuthenticationManager.h"
#include "auth/RedirectHandOver.h"
#include "platform/BuildSettings.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/AnalyticsClient.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "services/telemetry/TelemetryClients.h"
#include "platform/Logger.h"
#include "platform/UnixSignals.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "playback/TaskManager.h"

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

    // Shared instances the rest of the run relies on, the pulse player first (silent until a preset
    // plays), then the stored settings, the start-up action queue and the application-wide debounce.
    audio::LocalAudioPlayerManager::shared();
    log().info(QStringLiteral("Audio output: %1").arg(audio::Engine::shared().outputName()));
    // The playback coordinator next: its players, managers and remote commands. The start-up
    // configuration is run by the player screen when it first appears, not here.
    MusicManager::shared();
    const auto &configuration = ConfigurationService::shared();
    TaskManager::shared();
    LayerManager::shared();
    SonvaleConfigurationManager::shared();
    SVActionQueueService::shared();
    m_debounce = std::make_unique<DebounceManager>(2.0);
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(configuration.isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));

    // Crash reporting and analytics come up before anything can fail or be counted.
    attachTelemetryClients();
    CrashlyticsManager::shared().startClients(platform::UserDefaults::standard());
    AnalyticManager().initializeEngines();
    AnalyticManager::track(AnalyticEvent::appOpened);

    // The sign-in service supplies the token of every backend call; sign-in redirects reach it from
    // later launches over the session bus, or from this launch's own command line.
    auto &authentication = AuthenticationManager::shared();
    TokenProvider::setShared(&authentication);
    RedirectHandOver redirects(QDBusConnection::sessionBus(), redirectUri,
                               [&authentication](const QUrl &url) { return authentication.handleRedirect(url); });
    redirects.registerInstance();
    if (redirect)
        authentication.handleRedirect(*redirect);

    audio::installTelemetryBridge();
    wireServices();
    // Reachability runs from the first screen on; with no screens yet it starts with the application.
    NetworkMonitorService::shared().start();

    const int code = QApplication::exec();

    // A normal termination closes the pulse listening session, says goodbye and sends what is queued.
    auto &pulse = PulseAnalyticsManager::shared();
    pulse.endSession();
    pulse.reset();
    AnalyticManager::track(AnalyticEvent::appQuit);
    AnalyticManager::track(AnalyticEvent::appClosed);
    AnalyticManager().flush();
    platform::analytics::AnalyticsClient::mainInstance().flushAndWait(3000);
    platform::UserDefaults::standard().sync();
    log().info(QStringLiteral("Sonvale quit"));
    return code;
}

} // namespace sv
