#include "app/Application.h"

#include "app/CompositionRoot.h"
#include "app/QmlTypes.h"
#include "app/shell/AppCommands.h"
#include "appcore/AppStorage.h"
#include "app/shell/DesktopShell.h"
#include "app/shell/LaunchSequence.h"
#include "app/shell/SceneGraphChoice.h"
#include "app/shell/SingleInstance.h"
#include "audio/engine/Engine.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "auth/AuthenticationManager.h"
#include "auth/RedirectHandOver.h"
#include "core/NotificationNames.h"
#include "platform/BuildSettings.h"
#include "platform/Logger.h"
#include "player/WindowExposure.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UnixSignals.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/ErrorEvents.h"
#include "playback/MainPlayerManager.h"
#include "playback/MusicManager.h"
#include "services/ConfigurationService.h"
#include "services/device/NotificationService.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashReportingClients.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace sv {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}

// The commands act on the root's player, the main window and the process.
class ShellTarget final : public CommandTarget {
public:
    explicit ShellTarget(CompositionRoot &root) : m_root(root) {}
    void setWindow(QWindow *window) { m_window = window; }

    bool isReady() const override { return m_root.player().isReady(); }
    bool isCrossfading() const override { return m_root.player().isCrossfading(); }
    audio::MusicPlayerState mainState() const override { return m_root.player().mainStateHeard(); }
    void pauseAll(int seconds) override { m_root.player().pauseAll(seconds); }
    void playAll() override { m_root.player().playAll(); }
    void refreshAfterFailure() override { m_root.player().refreshAfterFailure(); }
    void logRefresh() override { log().debug(QStringLiteral("refreshing main player")); }
    float mainVolume() const override { return m_root.player().mainPlayer().player().volume(); }
    void setMainVolume(float volume) override { m_root.player().mainPlayer().setVolume(volume); }
    void track(const QString &event) override
    {
        if (event == QLatin1String("refresh"))
            AnalyticManager::track(AnalyticEvent::refresh);
    }
    void post(const QString &notification) override { platform::NotificationCenter::defaultCenter().post(notification); }
    void printLine(const QString &line) override
    {
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void reopenMainWindow() override { reopenWindow(m_window); }
    void openHelpCenter() override
    {
        const QUrl url(platform::BuildSettings::instance().value(QStringLiteral("help/centerUrl")), QUrl::StrictMode);
        if (url.isValid() && !url.isRelative())
            QDesktopServices::openUrl(url);
    }
    void quitNow() override
    {
        // At once, without the termination events; what is stored is on disk first (the analytics
        // queue writes each event as it comes).
        log().info(QStringLiteral("Quit at once"));
        m_root.defaults().sync();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }

private:
    CompositionRoot &m_root;
    QPointer<QWindow> m_window;
};

class ShellLaunch final : public LaunchSteps {
public:
    ShellLaunch(CompositionRoot &root, bool &hiddenFromTaskbar) : m_root(root), m_hidden(hiddenFromTaskbar) {}
    void applyTaskbarPresence() override { m_hidden = m_root.configuration().hideFromTheDock(); }
    void configureCrashLog() override
    {
        const QString name = platform::BuildSettings::instance().value(QStringLiteral("crash/logConfigurationFile"));
        m_root.crashLog().configure(platform::Paths::resourceFile(name.isEmpty() ? QStringLiteral("crashlog.json") : name));
    }
    void initializeAnalytics() override { AnalyticManager().initializeEngines(); }
    void setCrashOnExceptions() override { m_root.defaults().setBool(QStringLiteral("NSApplicationCrashOnExceptions"), true); }
    void trackAppOpened() override { AnalyticManager::track(AnalyticEvent::appOpened); }
    void startErrorEvents() override
    {
        ErrorEventOptions options;
        ErrorEventService::configureOptions(options);
        platform::crash::ErrorEventOptions started = platform::crash::ErrorEventOptions::fromSettings();
        if (!options.address.isEmpty())
            started.dsn = options.address;
        started.appHangTimeoutInterval = options.appHangTimeoutSeconds;
        started.sendDefaultPii = options.sendDefaultPersonalData;
        m_root.errorEvents().start(started);
    }
    void setUpNotifications() override { m_root.notifications().setUpAtLaunch(m_root.desktopNotifications()); }

private:
    CompositionRoot &m_root;
    bool &m_hidden;
};

class ShellTermination final : public TerminationSteps {
public:
    explicit ShellTermination(CompositionRoot &root) : m_root(root) {}
    void endPulseSession() override { m_root.pulseAnalytics().endSession(); }
    void resetPulse() override { m_root.pulseAnalytics().reset(); }
    void trackAppQuit() override { AnalyticManager::track(AnalyticEvent::appQuit); }
    void trackAppClosed() override { AnalyticManager::track(AnalyticEvent::appClosed); }
    void flushAnalytics() override
    {
        AnalyticManager().flush();
        m_root.analyticsClient().flushAndWait(3000);
    }

private:
    CompositionRoot &m_root;
};

// "--action=<name>" on the command line: one of the launcher's actions.
QString actionArgument(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--action=")))
            return argument.mid(9);
    }
    return {};
}
} // namespace

Application::Application() = default;

Application::~Application() = default;

int Application::run(int argc, char **argv)
{
    if (const int probed = SceneGraphChoice::answerProbe(argc, argv); probed >= 0)
        return probed;
    platform::installMessageHandler();
    QApplication::setOrganizationName(QStringLiteral("sonvale"));
    QApplication::setApplicationName(QStringLiteral("sonvale"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sonvale"));
    QApplication::setDesktopFileName(QStringLiteral("io.sonvale.Sonvale"));
    QApplication::setApplicationVersion(QStringLiteral(SONVALE_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);
    app.setProperty("buildNumber", QStringLiteral(SONVALE_BUILD));

    // One instance: the launch that gets the application's name on the session bus runs; a later one
    // hands the running instance its sign-in redirect (the browser's launch), its launcher action or a
    // raise, and ends.
    const QUrl redirectUri(platform::BuildSettings::instance().value(QStringLiteral("identity/redirectUri")));
    const auto redirect = RedirectHandOver::redirectArgument(QApplication::arguments(), redirectUri);
    QString action = actionArgument(QApplication::arguments());
    if (!action.isEmpty() && !AppCommands::fromActionName(action)) {
        log().warning(QStringLiteral("Unknown action ignored: ") + action.left(64));
        action.clear();
    }
    switch (SingleInstance::start(QDBusConnection::sessionBus(), RedirectHandOver::serviceName(),
                                  SingleInstance::handOverCall(redirect, action))) {
    case SingleInstance::Outcome::handedOver: return 0;
    case SingleInstance::Outcome::noAnswer: return 1;
    case SingleInstance::Outcome::instance:
    case SingleInstance::Outcome::alone: break;
    }

    SceneGraphChoice sceneGraph;
    sceneGraph.start();

    platform::UnixSignals unixSignals;
    QObject::connect(&unixSignals, &platform::UnixSignals::terminationRequested, &app, [](int number) {
        log().info(QStringLiteral("Signal %1 received, quitting").arg(number));
        QApplication::quit();
    });
    // The session's end is an ordinary termination too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { QApplication::quit(); });

    const auto &settings = platform::BuildSettings::instance();
    log().info(QStringLiteral("Sonvale %1 started; backend %2")
                   .arg(QApplication::applicationVersion(), settings.url(QStringLiteral("backend/baseUrl")).toString(QUrl::RemoveQuery)));

    // The application object: every shared object, built once in order and owned here.
    RootEnvironment environment;
    m_root = std::make_unique<CompositionRoot>(std::move(environment));
    CompositionRoot &root = *m_root;
    registerSharedManagers();
    log().info(QStringLiteral("Audio output: %1").arg(root.engine().outputName()));
    log().info(QStringLiteral("Settings loaded; signed in: %1").arg(root.configuration().isUserSignedIn() ? QStringLiteral("yes") : QStringLiteral("no")));

    ShellTarget target(root);
    AppCommands commands(target);
    qmlRegisterSingletonInstance(kCoreUri, kCoreMajor, kCoreMinor, "ShellCommands", &commands);

    // The launch sequence, in its order.
    bool hiddenFromTaskbar = false;
    ShellLaunch launch(root, hiddenFromTaskbar);
    runLaunchSequence(launch);

    // Sign-in redirects reach the sign-in service from later launches over the session bus, or from
    // this launch's own command line; the same name marks the one running instance.
    auto &authentication = root.authentication();
    RedirectHandOver redirects(QDBusConnection::sessionBus(), redirectUri,
                               [&authentication](const QUrl &url) { return authentication.handleRedirect(url); });
    ApplicationBusObject bus([&target] { target.reopenMainWindow(); },
                             [&commands](const QString &name) { return commands.triggerAction(name); });
    bus.registerOn(QDBusConnection::sessionBus());
    redirects.registerInstance();
    if (redirect)
        authentication.handleRedirect(*redirect);

    TrayMenu tray(commands, root.appStorage());
    SleepWatcher sleep([](bool sleeping) {
        AnalyticManager::track(sleeping ? AnalyticEvent(AnalyticEvent::enteredSleep) : AnalyticEvent(AnalyticEvent::wokeUp));
    });

    // The main window; its root screen checks the session and starts reachability.
    // Held so that the window and its screens go before the services they use.
    sceneGraph.apply();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sonvale/App/qml/Main.qml")));
    auto *window = engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    if (!window) {
        log().fault(QStringLiteral("The main window could not be loaded"));
        return 1;
    }
    target.setWindow(window);
    // Hidden or minimised, the scene graph gives back what it can rebuild when the window shows again,
    // and the heap returns the pages that frees (and what the screens freed before) to the system.
    auto *exposure = new WindowExposure(window);
    exposure->setWindow(window);
    QObject::connect(exposure, &WindowExposure::exposedChanged, window, [window, exposure] {
        if (exposure->exposed())
            return;
        window->releaseResources();
        QMetaObject::invokeMethod(window, [] { malloc_trim(0); }, Qt::QueuedConnection);
    });
    if (hiddenFromTaskbar)
        keepOffTaskbar(window); // where the window manager honours it
    window->show();
    if (!hiddenFromTaskbar)
        window->requestActivate();
    if (action.size())
        commands.triggerAction(action);

    const int code = QApplication::exec();

    // An ordinary termination closes the pulse listening session, says goodbye and sends what is queued.
    ShellTermination termination(root);
    runTermination(termination);
    root.defaults().sync();
    log().info(QStringLiteral("Sonvale quit"));
    engine.reset();
    m_root.reset();
    return code;
}

} // namespace sv
