/*
 * Builds the application's shared objects in dependency order, owns them, and takes them down in
 * the reverse order. The constructor makes everything up to the screens' services and the
 * commands; openShell then runs the launch sequence and adds the bus objects, the tray, the sleep
 * watcher and the main window; closeShell runs the termination steps while all of it still stands.
 * Each object goes through Parts::keep, which stores it, may install it as its class's shared
 * instance and records how to undo that. Small adapters at the top let lower parts reach the root
 * through narrow interfaces.
 */
#include "app/CompositionRoot.h"

#include "account/AccountDesktop.h"
#include "appcore/ScreenServices.h"
#include "appcore/TipManager.h"
#include "appcore/Router.h"
#include "appcore/SessionManager.h"
#include "appcore/AppStorage.h"

#include "app/MemoryRelease.h"
#include "app/shell/AppCommands.h"
#include "app/shell/DesktopShell.h"
#include "platform/LaunchAtLogin.h"
#include "app/shell/LaunchSequence.h"
#include "app/shell/SingleInstance.h"
#include "audio/engine/Engine.h"
#include "audio/engine/Workers.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/PlaylistManager.h"
#include "audio/players/TelemetryBridge.h"
#include "auth/AuthenticationManager.h"
#include "auth/RedirectHandOver.h"
#include "core/DebounceManager.h"
#include "designsystem/kit/Localization.h"
#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Installed.h"
#include "platform/Logger.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/ErrorEvents.h"
#include "platform/desktop/BusConnection.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/LocationProvider.h"
#include "platform/desktop/PathMonitor.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "platform/media/MediaSession.h"
#include "player/PlayerTips.h"
#include "playback/GuideSoundPlayers.h"
#include "playback/ActionQueue.h"
#include "playback/LayerManager.h"
#include "playback/MainPlayerManager.h"
#include "playback/MusicManager.h"
#include "playback/PlaybackManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "playback/TaskManager.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/device/CachedImageLoader.h"
#include "services/device/LocationManager.h"
#include "services/device/NetworkMonitorService.h"
#include "services/device/NotificationService.h"
#include "services/repository/PositionSource.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashReportingClients.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "services/telemetry/TelemetryClients.h"
#include "designsystem/WindowExposure.h"

#include <QNetworkAccessManager>
#include <QCoreApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <typeinfo>
#include <vector>

namespace sv {

namespace {

// The one living root, set early in the constructor and cleared as the last act of the destructor,
// so current() still answers while the parts are being taken down.
CompositionRoot *g_current = nullptr;

const platform::Logger &logger()
{
    // Built on first use, so no logger exists before something here has a line to write.
    static const platform::Logger log("com.sonvale", "CompositionRoot");
    return log;
}

// A class's name as the build order lists it: unqualified, without the namespaces.
QString className(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence the std::free below, which accepts
    // null as well. If demangling fails the raw type name is used instead.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    // Cuts after the last "::". For "sv::audio::Engine" the index is 9, and 9 + 2 = 11 leaves
    // "Engine". A name without a namespace, such as QNetworkAccessManager, gives mid(-1 + 0),
    // which returns the whole string.
    return name.mid(name.lastIndexOf(QLatin1String("::")) + (name.contains(QLatin1String("::")) ? 2 : 0));
}

// The position the next-track request reads: the location manager's, with the listener's consent.
class LocationManagerPosition final : public PositionSource {
public:
    explicit LocationManagerPosition(LocationManager &location) : m_location(location) {}
    std::optional<GeoPosition> lastKnownPosition() const override
    {
        // No known position is passed on as none, so the request can tell it from a real position
        // at latitude 0 and longitude 0.
        const auto position = m_location.lastKnownPosition();
        if (!position)
            return std::nullopt;
        return GeoPosition{position->latitude, position->longitude};
    }

private:
    LocationManager &m_location;
};

// The session's tokens for the backend's calls: the authentication manager's, once the root built it
// (it comes after the backend client in the build order); none before.
class SessionTokens final : public TokenProvider {
public:
    // Not owned. The root attaches the authentication manager once that is built and attaches null
    // before it goes, so this pointer is either null or points at a living provider.
    void attach(TokenProvider *provider) { m_provider = provider; }
    QCoro::Task<std::optional<QString>> fetchToken() override
    {
        // Before the attachment and after the detachment a caller gets "no token" as an ordinary
        // answer instead of a call through a null pointer. getTokenInfo below keeps the same rule.
        if (!m_provider)
            co_return std::nullopt;
        co_return co_await m_provider->fetchToken();
    }
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override
    {
        if (!m_provider)
            co_return std::nullopt;
        co_return co_await m_provider->getTokenInfo();
    }

private:
    TokenProvider *m_provider = nullptr;
};

// The player screen's tips, kept by the application's tip store.
class StoredPlayerTips final : public PlayerTips {
public:
    explicit StoredPlayerTips(TipManager &tips) : m_tips(tips)
    {
        // One signal is connected straight to the other, so whoever listens to the PlayerTips
        // interface hears the store's changes without knowing the store.
        connect(&m_tips, &TipManager::activeTipsChanged, this, &PlayerTips::activeTipsChanged);
    }

    QStringList activeTips() const override { return m_tips.activeTipNames(); }
    QStringList shownTips() const override
    {
        QStringList names;
        // Walks the full list of tips instead of the shown ones, so the names come out in the
        // order of allTips() whatever order they were shown in.
        for (const TipManager::Tip tip : TipManager::allTips())
            if (m_tips.shownTips().contains(tip))
                names.append(TipManager::rawValue(tip));
        return names;
    }
    // Names travel as strings outside and as enum values in the store; known() translates and
    // silently drops any name the store has no tip for.
    void restore(const QStringList &tips) override { m_tips.restore(known(tips)); }
    void show(const QString &tip) override { m_tips.show(tip); }
    void dismiss(const QString &tip) override { m_tips.dismiss(tip); }
    void dismissAll(const QStringList &tips) override { m_tips.dismissAll(known(tips)); }

private:
    static QList<TipManager::Tip> known(const QStringList &names)
    {
        QList<TipManager::Tip> tips;
        for (const QString &name : names)
            if (const auto tip = TipManager::fromRawValue(name))
                tips.append(*tip);
        return tips;
    }

    TipManager &m_tips;
};

const platform::Logger &shellLog()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}

// The commands act on the root's player, the main window and the process.
class ShellTarget final : public CommandTarget {
public:
    explicit ShellTarget(CompositionRoot &root) : m_root(root) {}
    // The target is made in the constructor, long before there is a window, so the window is
    // handed in later by openShell.
    void setWindow(QWindow *window) { m_window = window; }

    // The player is asked for through the root at each call, so this object holds nothing but the
    // root and the window.
    bool isReady() const override { return m_root.player().isReady(); }
    bool isCrossfading() const override { return m_root.player().isCrossfading(); }
    audio::MusicPlayerState mainState() const override { return m_root.player().mainStateHeard(); }
    void pauseAll(int seconds) override { m_root.player().pauseAll(seconds); }
    void playAll() override { m_root.player().playAll(); }
    void refreshAfterFailure() override { m_root.player().refreshAfterFailure(); }
    void logRefresh() override { shellLog().debug(QStringLiteral("refreshing main player")); }
    // The volume is read and written through the user settings, the same object the screens use,
    // so a shortcut and a slider cannot drift apart.
    float mainVolume() const override { return m_root.userSettings().soundscapeVolume(); }
    void setMainVolume(float volume) override { m_root.userSettings().setSoundscapeVolume(volume); }
    void track(const QString &event) override
    {
        // Only "refresh" maps to an analytics event; any other name passes without being reported.
        if (event == QLatin1String("refresh"))
            AnalyticManager::track(AnalyticEvent::refresh);
    }
    void post(const QString &notification) override { platform::NotificationCenter::defaultCenter().post(notification); }
    void printLine(const QString &line) override
    {
        // The line is flushed at once because standard output is buffered in full when it goes to
        // a pipe or a file, and a reader at the other end would otherwise wait for it.
        std::fputs(line.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void reopenMainWindow() override { reopenWindow(m_window); }
    void openHelpCenter() override
    {
        // The help centre the account screen opens, through the same desktop opener: only https or
        // this machine's own address leaves for the browser.
        if (AccountDesktop *desktop = platform::Installed<AccountDesktop>::find())
            desktop->openUrl(platform::BuildSettings::shared().value(settings::build::helpUrl));
    }
    void quitNow() override
    {
        // At once, without the termination events; what is stored is on disk first (the analytics
        // queue writes each event as it comes).
        shellLog().info(QStringLiteral("Quit at once"));
        // _exit below runs no destructors and no exit handlers, so the root's teardown never
        // happens on this path. Whatever must survive has to be written here by hand: the settings
        // first, then the two standard streams.
        m_root.defaults().sync();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }

private:
    CompositionRoot &m_root;
    // Becomes null by itself when the window is destroyed, so the target never holds a dangling
    // window.
    QPointer<QWindow> m_window;
};

// The launch steps as the root can carry them out. This class only says what each step does;
// runLaunchSequence decides their order. It lives for one call in openShell, so the taskbar answer
// is written through a reference into Parts, where it outlasts the object.
class ShellLaunch final : public LaunchSteps {
public:
    ShellLaunch(CompositionRoot &root, bool &hiddenFromTaskbar) : m_root(root), m_hidden(hiddenFromTaskbar) {}
    void applyTaskbarPresence() override { m_hidden = m_root.configuration().hideFromTheDock(); }
    void configureCrashLog() override
    {
        // A build that names no configuration file falls back to crashlog.json; either name is
        // then looked up among the application's resources.
        const QString name = platform::BuildSettings::shared().value(settings::build::crashLogConfigurationFile);
        m_root.crashLog().configure(platform::Paths::resourceFile(name.isEmpty() ? QStringLiteral("crashlog.json") : name));
    }
    void initializeAnalytics() override { AnalyticManager().initializeEngines(); }
    void setCrashOnExceptions() override { m_root.defaults().setValue(settings::user::crashOnExceptions, true); }
    void trackAppOpened() override { AnalyticManager::track(AnalyticEvent::appOpened); }
    void startErrorEvents() override
    {
        // Two option types with the same name meet here: the service's own, filled by
        // configureOptions, and the client's, read from the settings. The service's values are
        // then laid over the client's.
        ErrorEventOptions options;
        ErrorEventService::configureOptions(options);
        platform::crash::ErrorEventOptions started = platform::crash::ErrorEventOptions::fromSettings();
        // An empty address leaves the one from the settings in place, while the hang timeout and
        // the personal-data switch below are taken over in every case.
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

// The counterpart of ShellLaunch for an ordinary quit: runTermination sets the order, these are
// the steps. They use the analytics and the pulse session, so they must run before the root is
// torn down.
class ShellTermination final : public TerminationSteps {
public:
    explicit ShellTermination(CompositionRoot &root) : m_root(root) {}
    void endPulseSession() override { m_root.pulseAnalytics().endSession(); }
    void resetPulse() override { m_root.pulseAnalytics().reset(); }
    void trackAppQuit() override { AnalyticManager::track(AnalyticEvent::appQuit); }
    void trackAppClosed() override { AnalyticManager::track(AnalyticEvent::appClosed); }
    void flushAnalytics() override
    {
        // The manager's flush comes first, so that what it passes on is already with the client
        // when the client is flushed and waited for.
        AnalyticManager().flush();
        m_root.analyticsClient().flushAndWait(3000);
    }

private:
    CompositionRoot &m_root;
};

} // namespace

// Everything the root owns, with the record of how it was built. The declaration order below does
// not match the build order: launchAtLogin, for one, stands above defaults but is made much later.
// Destroying the members by declaration would therefore be wrong, and the teardown list decides
// instead. Its entries hold references to these slots, so a Parts object must stay at one address,
// which the root's unique_ptr ensures.
struct CompositionRoot::Parts {
    // The names of what was built, in order. openShell appends to it too, so the list is longer
    // once the shell is open.
    QStringList order;
    std::vector<std::function<void()>> teardown; // run last to first

    std::unique_ptr<platform::Clock> clock;
    std::unique_ptr<platform::BuildSettings> buildSettings;
    std::unique_ptr<QNetworkAccessManager> networkAccess;
    std::unique_ptr<platform::NotificationCenter> notificationCenter;
    std::unique_ptr<Localization> localization;
    std::unique_ptr<AnalyticEngines> analyticEngines;
    std::unique_ptr<LaunchAtLoginServiceManager> launchAtLogin;
    std::unique_ptr<AccountDesktop> accountDesktop;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ConfigurationService> configuration;
    std::unique_ptr<platform::analytics::AnalyticsClient> analyticsClient;
    std::unique_ptr<platform::crash::CrashLog> crashLog;
    std::unique_ptr<platform::crash::ErrorEventClient> errorEvents;
    std::unique_ptr<CrashlyticsManager> crashReporting;
    std::unique_ptr<PulseAnalyticsManager> pulseAnalytics;
    std::unique_ptr<audio::EngineWorkers> engineWorkers;
    std::unique_ptr<audio::Engine> engine;
    std::unique_ptr<audio::TelemetryBridge> telemetryBridge;
    std::unique_ptr<audio::LocalAudioPlayerManager> beatsPlayer;
    std::unique_ptr<NetworkMonitorService> network;
    std::unique_ptr<platform::LocationProvider> locationProvider;
    std::unique_ptr<LocationManager> location;
    std::unique_ptr<SonvaleTrackLocationService> trackLocation;
    std::unique_ptr<LocationManagerPosition> position;
    std::unique_ptr<SessionTokens> tokens;
    std::unique_ptr<SonvaleRepository> repository;
    std::unique_ptr<LayerManager> layer;
    std::unique_ptr<TaskManager> scheduler;
    std::unique_ptr<platform::MediaSession> mediaSession;
    std::unique_ptr<MusicManager> player;
    std::unique_ptr<UserSettings> userSettings;
    std::unique_ptr<audio::CacheManager> cache;
    std::unique_ptr<SVActionQueueService> actionQueue;
    std::unique_ptr<SonvaleConfigurationManager> sonvaleConfigureManager;
    std::unique_ptr<DebounceManager> debounce;
    std::unique_ptr<CachedImageLoader> images;
    std::unique_ptr<platform::DesktopNotifications> desktopNotifications;
    std::unique_ptr<NotificationService> notifications;
    std::unique_ptr<PushNotificationService> pushNotifications;
    std::unique_ptr<AuthenticationManager> authentication;
    std::unique_ptr<Router> router;
    std::unique_ptr<TipManager> tips;
    std::unique_ptr<PlayerTips> playerTips;
    std::unique_ptr<AppStorage> appStorage;
    std::unique_ptr<SessionManager> session;
    std::unique_ptr<GuideSoundPlayers> guideSounds;
    std::unique_ptr<ScreenServices> screens;
    std::unique_ptr<ShellTarget> commandTarget;
    std::unique_ptr<AppCommands> commands;

    // The shell, once opened.
    std::optional<QDBusConnection> busConnection;
    // Written by the launch sequence through ShellLaunch and read later in openShell, when the
    // window is set up and shown.
    bool hiddenFromTaskbar = false;
    std::unique_ptr<RedirectHandOver> redirects;
    std::unique_ptr<ApplicationBusObject> bus;
    std::unique_ptr<TrayMenu> tray;
    std::unique_ptr<SleepWatcher> sleep;
    std::unique_ptr<QQmlApplicationEngine> qmlEngine;

    // Takes `object` into `slot`, installs it as its class's instance and records the order.
    template<typename T, typename Owned = T>
    T &keep(std::unique_ptr<Owned> &slot, std::unique_ptr<Owned> object, bool install = true)
    {
        // T is the type the object is installed and listed under, Owned the type of the slot. Both
        // pointers have to name the same Owned type, so an object of a derived class must be
        // converted to the slot's type by the caller.
        slot = std::move(object);
        T *raw = slot.get();
        // With install set to false the object can be reached only through the root or whoever was
        // handed a pointer; Installed<T> does not learn of it.
        if (install)
            platform::Installed<T>::install(raw);
        order.append(className(typeid(T)));
        // Uninstalled before it is destroyed, so that nobody can look up an object whose
        // destructor is already running. The slot is captured by reference and is null afterwards.
        teardown.emplace_back([&slot, raw, install] {
            if (install)
                platform::Installed<T>::uninstall(raw);
            slot.reset();
        });
        return *raw;
    }

    // Records a step that is no object of its own (an installation or a hook), undone at teardown.
    void step(const QString &name, std::function<void()> undo)
    {
        order.append(name);
        // The undo sits in the same list as the objects, so it runs before the teardown of
        // everything kept earlier and may still use those objects.
        teardown.push_back(std::move(undo));
    }
};

CompositionRoot::CompositionRoot(RootEnvironment environment) : m(std::make_unique<Parts>())
{
    // Two roots would install two sets of shared objects over each other, so a second one while
    // the first lives ends the process.
    if (g_current)
        qFatal("The application has one composition root");
    g_current = this;
    Parts &p = *m;

    // The clock first, since everything reads the time, and gone last. A clock installed already (a
    // test's) stays.
    if (!platform::Clock::installed()) {
        p.clock = platform::Clock::makeSystemClock();
        platform::Clock::setInstance(p.clock.get());
        // The first entry of the list and so the last to run. The instance is cleared only if it
        // is still this clock, which leaves one set by someone else in the meantime alone.
        p.teardown.emplace_back([&p] {
            if (platform::Clock::installed() == p.clock.get())
                platform::Clock::setInstance(nullptr);
            p.clock.reset();
        });
    }

    // The basics every part reads: the build's settings, the notification centre, the string tables
    // and the analytics engines (not initialised until launch).
    p.keep<platform::BuildSettings>(p.buildSettings, environment.buildSettings
                                                         ? std::move(environment.buildSettings)
                                                         : std::make_unique<platform::BuildSettings>());
    p.keep<platform::NotificationCenter>(p.notificationCenter, std::make_unique<platform::NotificationCenter>());
    // The main thread's network access, before any client that sends.
    p.keep<QNetworkAccessManager>(p.networkAccess, std::make_unique<QNetworkAccessManager>());
    p.keep<Localization>(p.localization, std::make_unique<Localization>(Localization::defaultDirectory()));
    // The list inside is handed to the screens' analytics manager further down, so the engines
    // have to exist before the screens' services are gathered.
    p.keep<AnalyticEngines>(p.analyticEngines, std::make_unique<AnalyticEngines>());

    // The settings next: everything below reads them.
    auto &defaults = p.keep<platform::UserDefaults>(
        p.defaults, std::make_unique<platform::UserDefaults>(environment.settingsFile.isEmpty()
                                                                 ? platform::UserDefaults::standardFilePath()
                                                                 : environment.settingsFile));
    // Stands on the store just made: the configuration holds on to the defaults, which are
    // therefore torn down after it.
    auto &configuration = p.keep<ConfigurationService>(p.configuration, std::make_unique<ConfigurationService>(defaults));

    // Crash reporting and analytics, so that anything below can report; the clients are attached and
    // started by the launch sequence.
    auto &analyticsClient =
        p.keep<platform::analytics::AnalyticsClient>(p.analyticsClient, std::make_unique<platform::analytics::AnalyticsClient>());
    auto &crashLog = p.keep<platform::crash::CrashLog>(p.crashLog, std::make_unique<platform::crash::CrashLog>());
    auto &errorEvents =
        p.keep<platform::crash::ErrorEventClient>(p.errorEvents, std::make_unique<platform::crash::ErrorEventClient>());
    auto &crashReporting = p.keep<CrashlyticsManager>(p.crashReporting, std::make_unique<CrashlyticsManager>(configuration));
    // Joins the three clients to the telemetry side as soon as all exist, so parts built from here
    // on find the links in place even though nothing has been started yet.
    attachTelemetryClients(analyticsClient, crashLog, errorEvents, crashReporting);
    auto &pulseAnalytics = p.keep<PulseAnalyticsManager>(p.pulseAnalytics, std::make_unique<PulseAnalyticsManager>());

    // The audio engine and the pulse player, silent until a preset plays.
    const QString output = environment.audioOutput.isEmpty() ? audio::Engine::configuredOutput() : environment.audioOutput;
    // Its background threads first, so that they go after it and after every player on it.
    auto &engineWorkers =
        p.keep<audio::EngineWorkers>(p.engineWorkers, std::make_unique<audio::EngineWorkers>(), false);
    // Built on the workers kept just above. Since teardown runs backwards, the players go first,
    // then the engine, and its threads last.
    auto &engine = p.keep<audio::Engine>(p.engine, std::make_unique<audio::Engine>(output, engineWorkers));
    // Not installed, since nothing looks it up by class. It is kept after the two reporters it is
    // given and so is destroyed before them.
    p.keep<audio::TelemetryBridge>(p.telemetryBridge, std::make_unique<audio::TelemetryBridge>(crashReporting, pulseAnalytics),
                                   false);
    auto &beatsPlayer = p.keep<audio::LocalAudioPlayerManager>(
        p.beatsPlayer, std::make_unique<audio::LocalAudioPlayerManager>(engine, 0.0));

    // What the playback coordinator stands on: reachability, location, the backend, the layers, the
    // countdown and the desktop's media session.
    auto &network = p.keep<NetworkMonitorService>(
        p.network, std::make_unique<NetworkMonitorService>(std::make_unique<platform::SystemPathMonitor>()));
    // Remembers through the settings store and asks Qt's positioning for the place; the location
    // manager below is the layer the rest of the application talks to.
    auto &locationProvider = p.keep<platform::LocationProvider>(
        p.locationProvider,
        std::make_unique<platform::LocationProvider>(defaults, std::make_unique<platform::QtPositionSource>()));
    auto &location = p.keep<LocationManager>(p.location, std::make_unique<LocationManager>(locationProvider));
    p.keep<SonvaleTrackLocationService>(p.trackLocation,
                                        std::make_unique<SonvaleTrackLocationService>(location, configuration));
    // Not installed: the backend client is its one user and gets the pointer through its
    // environment below.
    p.keep<LocationManagerPosition>(p.position, std::make_unique<LocationManagerPosition>(location), false);
    // Made empty so that the backend client has a token source to hold from the start. The real
    // one is attached further down, once the authentication manager exists.
    auto &tokens = p.keep<SessionTokens>(p.tokens, std::make_unique<SessionTokens>(), false);

    SonvaleRepositoryEnvironment repositoryEnvironment;
    repositoryEnvironment.cacheDirectory = environment.cacheDirectory;
    repositoryEnvironment.configuration = &configuration;
    repositoryEnvironment.crash = &crashReporting;
    // The environment carries plain pointers, so what they point at has to outlive the repository.
    // All of it is kept earlier in this constructor, which guarantees that.
    repositoryEnvironment.position = p.position.get();
    repositoryEnvironment.auth = &tokens;
    // Installed: the signed-out screens' view models take it.
    auto &repository = p.keep<SonvaleRepository>(p.repository, std::make_unique<SonvaleRepository>(repositoryEnvironment));
    // Fetches through the repository, so it must come after it; the catalogue file is passed on as
    // the environment gives it.
    auto &layer = p.keep<LayerManager>(p.layer, std::make_unique<LayerManager>(repository, environment.catalogueFile));
    auto &scheduler = p.keep<TaskManager>(p.scheduler, std::make_unique<TaskManager>());
    auto &mediaSession =
        p.keep<platform::MediaSession>(p.mediaSession, std::make_unique<platform::MediaSession>(environment.bus));

    // The player's collaborators are plain pointers to objects already kept, with one exception:
    // the playback service is owned by the struct and moves into the player with it.
    MusicManager::Services services;
    services.engine = &engine;
    // Needs the media session, which is why that is built before the player although it is a
    // desktop part.
    services.playbackService = std::make_unique<PlaybackManager>(mediaSession);
    services.repository = &repository;
    services.network = &network;
    services.layer = &layer;
    services.scheduler = &scheduler;
    services.configuration = &configuration;
    services.beatsPlayer = &beatsPlayer;
    services.pulseAnalytics = &pulseAnalytics;
    services.crash = &crashReporting;
    // The move is required, because the struct holds a unique_ptr and cannot be copied. From here
    // on services must not be read again.
    auto &player = p.keep<MusicManager>(p.player, std::make_unique<MusicManager>(std::move(services)));
    // The values the listener sets, over the players and the store; the screens read and set them here.
    p.keep<UserSettings>(p.userSettings,
                         std::make_unique<UserSettings>(UserSettings::Services{&player, &layer, &configuration, &defaults}));

    p.keep<audio::CacheManager>(p.cache, std::make_unique<audio::CacheManager>());
    auto &actionQueue = p.keep<SVActionQueueService>(p.actionQueue, std::make_unique<SVActionQueueService>());
    // Built after the player, the action queue and the layers because it is given all three; it is
    // the object the screens later receive as startup.
    SonvaleConfigurationManager::Services startup;
    startup.player = &player;
    startup.configuration = &configuration;
    startup.queueActionManager = &actionQueue;
    startup.layerManager = &layer;
    p.keep<SonvaleConfigurationManager>(p.sonvaleConfigureManager, std::make_unique<SonvaleConfigurationManager>(startup));
    p.keep<DebounceManager>(p.debounce, std::make_unique<DebounceManager>(2.0));

    // An environment without a directory of its own uses the default one; a caller that names one
    // keeps its images apart from the listener's.
    p.keep<CachedImageLoader>(p.images, std::make_unique<CachedImageLoader>(environment.imageCacheDirectory.isEmpty()
                                                                              ? CachedImageLoader::defaultCacheDirectory()
                                                                              : environment.imageCacheDirectory));

    // Desktop notifications; the push token, when the desktop ever gives one, goes to the backend.
    p.keep<platform::DesktopNotifications>(
        p.desktopNotifications,
        std::make_unique<platform::DesktopNotifications>(std::make_unique<platform::DBusNotificationServer>()));
    auto &notifications = p.keep<NotificationService>(p.notifications, std::make_unique<NotificationService>());
    // The upload function outlives this constructor, so it captures a pointer to the repository
    // and not the local reference. The repository is built earlier than the notification service
    // and is therefore destroyed later.
    SonvaleRepository *backend = &repository;
    notifications.setPushTokenUpload([backend](const QString &token) -> QCoro::Task<std::optional<bool>> {
        const auto confirmation = co_await backend->savePushToken(token);
        // Three outcomes are kept apart: no confirmation gives no value, a confirmation gives its
        // own true or false. A backend that answered "not saved" is thus distinct from one that
        // gave no answer.
        co_return confirmation ? std::optional<bool>(confirmation->success) : std::nullopt;
    });
    p.keep<PushNotificationService>(p.pushNotifications, std::make_unique<PushNotificationService>());

    // Sign-in: the token of every backend call.
    std::unique_ptr<platform::identity::IdentityClient> identity;
    // A caller may bring its own identity client. Otherwise the ordinary one is assembled from the
    // build's configuration, the keychain's token store and the opener that starts the browser.
    if (environment.makeIdentityClient) {
        identity = environment.makeIdentityClient();
    } else {
        identity = std::make_unique<platform::identity::IdentityClient>(
            platform::identity::IdentityConfig::fromBuildSettings(), std::make_unique<platform::identity::KeychainTokenStore>(),
            std::make_unique<platform::identity::DesktopUrlOpener>());
    }
    // Takes over the identity client, so the local pointer is empty afterwards.
    auto &authentication = p.keep<AuthenticationManager>(
        p.authentication, std::make_unique<AuthenticationManager>(configuration, std::move(identity)));
    // From here on the backend client's calls carry the session's token. The undo is recorded
    // after the authentication manager and so runs before it is destroyed; the repository, which
    // goes later, then gets "no token" instead of reaching into a dead object.
    tokens.attach(&authentication);
    p.step(QStringLiteral("TokenProvider"), [&tokens] { tokens.attach(nullptr); });

    // The shell: the navigation stack, the player tips already seen, the window's stored switches.
    p.keep<Router>(p.router, std::make_unique<Router>());
    auto &tips = p.keep<TipManager>(p.tips, std::make_unique<TipManager>(defaults));
    // Converted to the interface's pointer by hand, since keep needs both pointers to name the
    // same type. It is installed and listed as PlayerTips, so users depend on the interface and
    // not on the tip store behind it.
    p.keep<PlayerTips>(p.playerTips, std::unique_ptr<PlayerTips>(std::make_unique<StoredPlayerTips>(tips)));
    p.keep<AppStorage>(p.appStorage, std::make_unique<AppStorage>(defaults));
    // The autostart service is made just before the account screen's desktop object, which works
    // through it for the launch-at-login switch.
    auto &autostart =
        p.keep<LaunchAtLoginServiceManager>(p.launchAtLogin, std::make_unique<LaunchAtLoginServiceManager>());
    p.keep<AccountDesktop>(p.accountDesktop, std::make_unique<AccountDesktop>(autostart));
    // Placed after sign-in, player, tips and configuration because a session touches all four; the
    // last of its services is left empty here.
    p.keep<SessionManager>(p.session, std::make_unique<SessionManager>(SessionManager::Services{
                                          &authentication, &player, &tips, &configuration, {}}));

    // What the screens' view models are made on: QML makes them with no arguments, and each takes its
    // services from this set.
    p.keep<GuideSoundPlayers>(p.guideSounds, std::make_unique<GuideSoundPlayers>(engine), false);
    // One set of plain pointers, none of them owned. A new service for the screens has to be kept
    // above this block first and then entered here, or view models made by QML will not find it.
    auto screens = std::make_unique<ScreenServices>();
    // Read from the slot and not from the environment, whose pointer was moved out at the start of
    // this constructor.
    screens->buildSettings = p.buildSettings.get();
    screens->notifications = p.notificationCenter.get();
    screens->defaults = &defaults;
    screens->configuration = &configuration;
    screens->player = &player;
    screens->layer = &layer;
    screens->scheduler = &scheduler;
    screens->settings = p.userSettings.get();
    screens->actionQueue = &actionQueue;
    screens->startup = p.sonvaleConfigureManager.get();
    screens->beatsPlayer = &beatsPlayer;
    screens->pulseAnalytics = &pulseAnalytics;
    // Not installed under its own class, so this entry is how the screens get at the guide sounds.
    screens->guideSounds = p.guideSounds.get();
    screens->location = &location;
    screens->trackLocation = p.trackLocation.get();
    screens->repository = &repository;
    screens->auth = &authentication;
    screens->session = p.session.get();
    screens->router = p.router.get();
    screens->storage = p.appStorage.get();
    screens->desktop = p.accountDesktop.get();
    screens->tips = p.playerTips.get();
    screens->analytics = AnalyticManager(p.analyticEngines->list);
    // Kept after everything it points at, so at teardown the set disappears before any of its
    // services does.
    p.keep<ScreenServices>(p.screens, std::move(screens));

    // The commands of the window's shortcuts, the tray and the launcher, acting on the player, the
    // window and the process.
    auto &target = p.keep<ShellTarget>(p.commandTarget, std::make_unique<ShellTarget>(*this), false);
    // Built on the command target, which holds a reference to this root. That is sound although
    // the constructor is still running, because the target asks the root for its parts only when a
    // command arrives.
    p.keep<AppCommands>(p.commands, std::make_unique<AppCommands>(target));
    // The environment ends with this constructor, so the connection is put aside for openShell.
    m->busConnection = environment.bus;
    platform::keepReadingLargeMessages(environment.bus);

    // Lists what the constructor built, in order. The shell's objects are not there yet, since
    // openShell adds them later.
    logger().debug(QStringLiteral("Built: ") + p.order.join(QStringLiteral(", ")));
}

CompositionRoot::~CompositionRoot()
{
    // Last built, first gone: each object is destroyed while everything it was built on still
    // stands, and each recorded step is undone before the objects it touches. This also covers a
    // shell that was opened only partway, since only what was really built has an entry.
    for (auto it = m->teardown.rbegin(); it != m->teardown.rend(); ++it)
        (*it)();
    // Drops the functions with their captures; the slots they refer to are already empty.
    m->teardown.clear();
    g_current = nullptr;
}

// Opens the part the listener sees. Returns false when the main window cannot be loaded, and the
// caller then ends with an exit code of 1. What was kept up to that point stays recorded and is
// undone by the destructor.
bool CompositionRoot::openShell(const ShellEnvironment &shell)
{
    Parts &p = *m;
    // Copying a QDBusConnection copies a handle to the same connection, not the connection itself.
    QDBusConnection bus = *p.busConnection;

    // The launch sequence, in its order.
    ShellLaunch launch(*this, p.hiddenFromTaskbar);
    // Runs before anything of the shell is built. It also fills hiddenFromTaskbar, which the
    // window set-up further down relies on.
    runLaunchSequence(launch);

    // Sign-in redirects reach the sign-in service from later launches over the session bus, or from
    // this launch's own command line; the same name marks the one running instance.
    AuthenticationManager *signIn = p.authentication.get();
    // The callback holds the sign-in service as a plain pointer. That service was built by the
    // constructor, so it outlives this object, which openShell adds and teardown removes earlier.
    p.keep<RedirectHandOver>(p.redirects,
                             std::make_unique<RedirectHandOver>(bus, shell.redirectUri, [signIn](const QUrl &url) {
                                 return signIn->handleRedirect(url);
                             }),
                             false);
    ShellTarget *target = p.commandTarget.get();
    AppCommands *commands = p.commands.get();
    // Turns bus calls into a raised window or a named command. Both callbacks point at objects
    // made by the constructor, which are torn down after it.
    auto &busObject = p.keep<ApplicationBusObject>(
        p.bus,
        std::make_unique<ApplicationBusObject>([target] { target->reopenMainWindow(); },
                                               [commands](const QString &name) { return commands->triggerAction(name); }),
        false);
    // With an inbox, the process has been collecting hand-overs since it took its name on the bus,
    // and they are now directed to the two objects just built. Without one, nothing listens yet,
    // so the objects are put on the bus here and the name is registered.
    if (HandOverInbox *inbox = shell.handOvers) {
        RedirectHandOver *redirects = p.redirects.get();
        ApplicationBusObject *application = &busObject;
        inbox->deliverTo([redirects, application](const HandOverInbox::HandOver &handOver) {
            switch (handOver.kind) {
            // The same entry points are called that a bus message would reach, so a hand-over that
            // waited in the inbox is treated like one that arrives directly.
            case HandOverInbox::HandOver::Kind::redirect: redirects->OpenUrl(handOver.text); break;
            case HandOverInbox::HandOver::Kind::activate: application->Activate({}); break;
            case HandOverInbox::HandOver::Kind::action: application->ActivateAction(handOver.text, {}, {}); break;
            }
        });
        // The inbox belongs to the application object and outlives this root. Its delivery
        // function points at the redirect and bus objects, so it is replaced by an empty one
        // before they are destroyed.
        p.step(QStringLiteral("HandOverInbox"), [inbox] { inbox->deliverTo({}); });
    } else {
        busObject.registerOn(bus);
        p.redirects->registerInstance();
    }
    // A redirect on this launch's own command line needs no trip over the bus and goes straight to
    // the sign-in service.
    if (shell.redirect)
        signIn->handleRedirect(*shell.redirect);

    // Works on the shared commands and the stored window switches, so a tray entry and a shortcut
    // lead to the same command object.
    p.keep<TrayMenu>(p.tray, std::make_unique<TrayMenu>(*commands, *p.appStorage), false);
    // Called with true as the machine goes to sleep and false as it wakes. Both arms are wrapped
    // in AnalyticEvent so that the conditional has one type.
    p.keep<SleepWatcher>(p.sleep, std::make_unique<SleepWatcher>([](bool sleeping) {
                             AnalyticManager::track(sleeping ? AnalyticEvent(AnalyticEvent::enteredSleep)
                                                             : AnalyticEvent(AnalyticEvent::wokeUp));
                         }),
                         false);

    // The main window; its root screen checks the session and starts reachability. Built last, so
    // that the window and its screens go before the services they use.
    auto &engine = p.keep<QQmlApplicationEngine>(p.qmlEngine, std::make_unique<QQmlApplicationEngine>(), false);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sonvale/App/qml/Main.qml")));
    // A failed load leaves the list of root objects empty, and a root that is no window makes the
    // cast return null; both cases end in the check below.
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        shellLog().fault(QStringLiteral("The main window could not be loaded"));
        return false;
    }
    // Until now the command target held no window; from here the commands and the bus can bring it
    // back to the front.
    target->setWindow(window);
    // Hidden or minimised, the scene graph gives back what it can rebuild when the window shows again,
    // the engine its garbage and unused components, and the heap returns the pages that frees (and
    // what the screens freed before) to the system.
    auto *exposure = new WindowExposure(window);
    exposure->setWindow(window);
    QQmlEngine *qml = &engine;
    // Acts only on the change to hidden, since becoming visible needs no release. The window is
    // the connection's context, so the connection ends with it.
    QObject::connect(exposure, &WindowExposure::exposedChanged, window, [exposure, qml] {
        if (exposure->exposed())
            return;
        MemoryRelease::releaseUnused(qml);
    });
    // The watch goes while the window is whole: a window being destroyed hides itself once its Qt Quick
    // part is already gone, and nothing may then call into that part.
    QPointer<WindowExposure> watch(exposure);
    // Recorded after the QML engine and therefore run before it, while the window is still
    // complete. The QPointer reads null if the watch has already gone, and deleting null does
    // nothing.
    p.step(QStringLiteral("WindowExposure"), [watch] { delete watch.data(); });
    // Applied before show(), so that the window does not first appear in the taskbar and then
    // vanish from it.
    if (p.hiddenFromTaskbar)
        keepOffTaskbar(window); // where the window manager honours it
    // The account screen's taskbar switch acts on this window.
    QPointer<QQuickWindow> shown(window);
    AccountDesktop *desktop = p.accountDesktop.get();
    // Holds the window through a QPointer, so after the window's end the handler passes null and
    // not a stale address.
    desktop->setTaskbarHandler([shown](bool hidden) { setKeptOffTaskbar(shown, hidden); });
    // The desktop object is one of the constructor's parts and outlives the window, so the handler
    // is taken away before the window goes.
    p.step(QStringLiteral("TaskbarHandler"), [desktop] { desktop->setTaskbarHandler({}); });
    window->show();
    // With the taskbar entry hidden the window is shown without asking for the focus.
    if (!p.hiddenFromTaskbar)
        window->requestActivate();
    // The launcher's action comes last, when the window is shown and known to the command target,
    // so an action that needs either finds it in place.
    if (!shell.action.isEmpty())
        commands->triggerAction(shell.action);
    return true;
}

// To be called after the event loop has ended and before the root is destroyed, as
// Application::run does, because the steps use the analytics and pulse objects the root still
// owns.
void CompositionRoot::closeShell()
{
    // An ordinary termination closes the pulse listening session, says goodbye and sends what is queued.
    ShellTermination termination(*this);
    runTermination(termination);
    // Comes after the termination steps, so that any setting they change is written to disk as
    // well.
    m->defaults->sync();
}

// Null before the first root is built and again once it has been destroyed.
CompositionRoot *CompositionRoot::current() { return g_current; }

const QStringList &CompositionRoot::buildOrder() const { return m->order; }

// This and the accessors below dereference a slot without checking it. The constructor fills each
// of those slots, so they hold from its end until teardown empties them; code that runs during
// teardown may ask only for parts built before its own.
platform::UserDefaults &CompositionRoot::defaults() const { return *m->defaults; }
ConfigurationService &CompositionRoot::configuration() const { return *m->configuration; }
platform::analytics::AnalyticsClient &CompositionRoot::analyticsClient() const { return *m->analyticsClient; }
platform::crash::CrashLog &CompositionRoot::crashLog() const { return *m->crashLog; }
platform::crash::ErrorEventClient &CompositionRoot::errorEvents() const { return *m->errorEvents; }
CrashlyticsManager &CompositionRoot::crashReporting() const { return *m->crashReporting; }
PulseAnalyticsManager &CompositionRoot::pulseAnalytics() const { return *m->pulseAnalytics; }
audio::Engine &CompositionRoot::engine() const { return *m->engine; }
audio::LocalAudioPlayerManager &CompositionRoot::beatsPlayer() const { return *m->beatsPlayer; }
NetworkMonitorService &CompositionRoot::network() const { return *m->network; }
platform::LocationProvider &CompositionRoot::locationProvider() const { return *m->locationProvider; }
LocationManager &CompositionRoot::location() const { return *m->location; }
SonvaleRepository &CompositionRoot::repository() const { return *m->repository; }
LayerManager &CompositionRoot::layer() const { return *m->layer; }
TaskManager &CompositionRoot::scheduler() const { return *m->scheduler; }
platform::MediaSession &CompositionRoot::mediaSession() const { return *m->mediaSession; }
MusicManager &CompositionRoot::player() const { return *m->player; }
UserSettings &CompositionRoot::userSettings() const { return *m->userSettings; }
audio::CacheManager &CompositionRoot::cache() const { return *m->cache; }
SVActionQueueService &CompositionRoot::actionQueue() const { return *m->actionQueue; }
SonvaleConfigurationManager &CompositionRoot::sonvaleConfigureManager() const { return *m->sonvaleConfigureManager; }
DebounceManager &CompositionRoot::debounce() const { return *m->debounce; }
CachedImageLoader &CompositionRoot::images() const { return *m->images; }
platform::DesktopNotifications &CompositionRoot::desktopNotifications() const { return *m->desktopNotifications; }
NotificationService &CompositionRoot::notifications() const { return *m->notifications; }
AuthenticationManager &CompositionRoot::authentication() const { return *m->authentication; }
Router &CompositionRoot::router() const { return *m->router; }
TipManager &CompositionRoot::tips() const { return *m->tips; }
AppStorage &CompositionRoot::appStorage() const { return *m->appStorage; }
AppCommands &CompositionRoot::commands() const { return *m->commands; }

} // namespace sv
