#include "app/CompositionRoot.h"

#include "appcore/TipManager.h"
#include "appcore/Router.h"
#include "appcore/SessionManager.h"
#include "appcore/AppStorage.h"

#include "audio/engine/Engine.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/PlaylistManager.h"
#include "audio/players/TelemetryBridge.h"
#include "auth/AuthenticationManager.h"
#include "core/DebounceManager.h"
#include "platform/Installed.h"
#include "platform/Logger.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/ErrorEvents.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/LocationProvider.h"
#include "platform/desktop/PathMonitor.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "platform/media/MediaSession.h"
#include "player/PlayerTips.h"
#include "playback/ActionQueue.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/PlaybackManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "playback/TaskManager.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/device/CachedImageLoader.h"
#include "services/device/LocationManager.h"
#include "services/device/NetworkMonitorService.h"
#include "services/device/NotificationService.h"
#include "services/repository/PositionSource.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "services/telemetry/TelemetryClients.h"

#include <QCoreApplication>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>
#include <vector>

namespace sv {

namespace {

CompositionRoot *g_current = nullptr;

const platform::Logger &logger()
{
    static const platform::Logger log("com.sonvale", "CompositionRoot");
    return log;
}

// A class's name as the build order lists it: unqualified, without the namespaces.
QString className(const std::type_info &type)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    return name.mid(name.lastIndexOf(QLatin1String("::")) + (name.contains(QLatin1String("::")) ? 2 : 0));
}

// The position the next-track request reads: the location manager's, with the listener's consent.
class LocationManagerPosition final : public PositionSource {
public:
    explicit LocationManagerPosition(LocationManager &location) : m_location(location) {}
    std::optional<GeoPosition> lastKnownPosition() const override
    {
        const auto position = m_location.lastKnownPosition();
        if (!position)
            return std::nullopt;
        return GeoPosition{position->latitude, position->longitude};
    }

private:
    LocationManager &m_location;
};

// The player screen's tips, kept by the application's tip store.
class StoredPlayerTips final : public PlayerTips {
public:
    explicit StoredPlayerTips(TipManager &tips) : m_tips(tips)
    {
        connect(&m_tips, &TipManager::activeTipsChanged, this, &PlayerTips::activeTipsChanged);
    }

    QStringList activeTips() const override { return m_tips.activeTipNames(); }
    QStringList shownTips() const override
    {
        QStringList names;
        for (const TipManager::Tip tip : TipManager::allTips())
            if (m_tips.shownTips().contains(tip))
                names.append(TipManager::rawValue(tip));
        return names;
    }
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

} // namespace

struct CompositionRoot::Parts {
    QStringList order;
    std::vector<std::function<void()>> teardown; // run last to first

    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ConfigurationService> configuration;
    std::unique_ptr<platform::analytics::AnalyticsClient> analyticsClient;
    std::unique_ptr<platform::crash::CrashLog> crashLog;
    std::unique_ptr<platform::crash::ErrorEventClient> errorEvents;
    std::unique_ptr<CrashlyticsManager> crashReporting;
    std::unique_ptr<PulseAnalyticsManager> pulseAnalytics;
    std::unique_ptr<audio::Engine> engine;
    std::unique_ptr<audio::TelemetryBridge> telemetryBridge;
    std::unique_ptr<audio::LocalAudioPlayerManager> beatsPlayer;
    std::unique_ptr<NetworkMonitorService> network;
    std::unique_ptr<platform::LocationProvider> locationProvider;
    std::unique_ptr<LocationManager> location;
    std::unique_ptr<SonvaleTrackLocationService> trackLocation;
    std::unique_ptr<LocationManagerPosition> position;
    std::unique_ptr<SonvaleRepository> repository;
    std::unique_ptr<LayerManager> layer;
    std::unique_ptr<TaskManager> scheduler;
    std::unique_ptr<platform::MediaSession> mediaSession;
    std::unique_ptr<MusicManager> player;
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

    // Takes `object` into `slot`, installs it as its class's instance and records the order.
    template<typename T, typename Owned = T>
    T &keep(std::unique_ptr<Owned> &slot, std::unique_ptr<Owned> object, bool install = true)
    {
        slot = std::move(object);
        T *raw = slot.get();
        if (install)
            platform::Installed<T>::install(raw);
        order.append(className(typeid(T)));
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
        teardown.push_back(std::move(undo));
    }
};

CompositionRoot::CompositionRoot(RootEnvironment environment) : m(std::make_unique<Parts>())
{
    if (g_current)
        qFatal("The application has one composition root");
    g_current = this;
    Parts &p = *m;

    // The settings first: everything below reads them.
    auto &defaults = p.keep<platform::UserDefaults>(
        p.defaults, std::make_unique<platform::UserDefaults>(environment.settingsFile.isEmpty()
                                                                 ? platform::UserDefaults::standardFilePath()
                                                                 : environment.settingsFile));
    auto &configuration = p.keep<ConfigurationService>(p.configuration, std::make_unique<ConfigurationService>(defaults));

    // Crash reporting and analytics, so that anything below can report; the clients are attached and
    // started by the launch sequence.
    auto &analyticsClient =
        p.keep<platform::analytics::AnalyticsClient>(p.analyticsClient, std::make_unique<platform::analytics::AnalyticsClient>());
    auto &crashLog = p.keep<platform::crash::CrashLog>(p.crashLog, std::make_unique<platform::crash::CrashLog>());
    auto &errorEvents =
        p.keep<platform::crash::ErrorEventClient>(p.errorEvents, std::make_unique<platform::crash::ErrorEventClient>());
    auto &crashReporting = p.keep<CrashlyticsManager>(p.crashReporting, std::make_unique<CrashlyticsManager>(configuration));
    attachTelemetryClients(analyticsClient, crashLog, errorEvents, crashReporting);
    auto &pulseAnalytics = p.keep<PulseAnalyticsManager>(p.pulseAnalytics, std::make_unique<PulseAnalyticsManager>());

    // The audio engine and the pulse player, silent until a preset plays.
    const QString output = environment.audioOutput.isEmpty() ? audio::Engine::configuredOutput() : environment.audioOutput;
    auto &engine = p.keep<audio::Engine>(p.engine, std::make_unique<audio::Engine>(output));
    p.keep<audio::TelemetryBridge>(p.telemetryBridge, std::make_unique<audio::TelemetryBridge>(crashReporting, pulseAnalytics),
                                   false);
    auto &beatsPlayer = p.keep<audio::LocalAudioPlayerManager>(
        p.beatsPlayer, std::make_unique<audio::LocalAudioPlayerManager>(engine, 0.0));

    // What the playback coordinator stands on: reachability, location, the backend, the layers, the
    // countdown and the desktop's media session.
    auto &network = p.keep<NetworkMonitorService>(
        p.network, std::make_unique<NetworkMonitorService>(std::make_unique<platform::SystemPathMonitor>()));
    auto &locationProvider = p.keep<platform::LocationProvider>(
        p.locationProvider,
        std::make_unique<platform::LocationProvider>(defaults, std::make_unique<platform::QtPositionSource>()));
    auto &location = p.keep<LocationManager>(p.location, std::make_unique<LocationManager>(locationProvider));
    p.keep<SonvaleTrackLocationService>(p.trackLocation,
                                        std::make_unique<SonvaleTrackLocationService>(location, configuration));
    p.keep<LocationManagerPosition>(p.position, std::make_unique<LocationManagerPosition>(location), false);
    PositionSource::setShared(p.position.get());
    p.step(QStringLiteral("PositionSource"), [] { PositionSource::setShared(nullptr); });

    SonvaleRepositoryEnvironment repositoryEnvironment;
    repositoryEnvironment.cacheDirectory = environment.cacheDirectory;
    repositoryEnvironment.configuration = &configuration;
    repositoryEnvironment.crash = &crashReporting;
    repositoryEnvironment.position = p.position.get();
    // Installed: the signed-out screens' view models take it.
    auto &repository = p.keep<SonvaleRepository>(p.repository, std::make_unique<SonvaleRepository>(repositoryEnvironment));
    auto &layer = p.keep<LayerManager>(p.layer, std::make_unique<LayerManager>(repository, environment.catalogueFile));
    auto &scheduler = p.keep<TaskManager>(p.scheduler, std::make_unique<TaskManager>());
    auto &mediaSession =
        p.keep<platform::MediaSession>(p.mediaSession, std::make_unique<platform::MediaSession>(environment.bus));

    MusicManager::Services services;
    services.engine = &engine;
    services.playbackService = std::make_unique<PlaybackManager>(mediaSession);
    services.repository = &repository;
    services.network = &network;
    services.layer = &layer;
    services.scheduler = &scheduler;
    services.configuration = &configuration;
    services.beatsPlayer = &beatsPlayer;
    services.pulseAnalytics = &pulseAnalytics;
    services.crash = &crashReporting;
    auto &player = p.keep<MusicManager>(p.player, std::make_unique<MusicManager>(std::move(services)));

    p.keep<audio::CacheManager>(p.cache, std::make_unique<audio::CacheManager>());
    auto &actionQueue = p.keep<SVActionQueueService>(p.actionQueue, std::make_unique<SVActionQueueService>());
    SonvaleConfigurationManager::Services startup;
    startup.player = &player;
    startup.configuration = &configuration;
    startup.queueActionManager = &actionQueue;
    startup.layerManager = &layer;
    p.keep<SonvaleConfigurationManager>(p.sonvaleConfigureManager, std::make_unique<SonvaleConfigurationManager>(startup));
    p.keep<DebounceManager>(p.debounce, std::make_unique<DebounceManager>(2.0));

    p.keep<CachedImageLoader>(p.images, std::make_unique<CachedImageLoader>(environment.imageCacheDirectory.isEmpty()
                                                                              ? CachedImageLoader::defaultCacheDirectory()
                                                                              : environment.imageCacheDirectory));

    // Desktop notifications; the push token, when the desktop ever gives one, goes to the backend.
    p.keep<platform::DesktopNotifications>(
        p.desktopNotifications,
        std::make_unique<platform::DesktopNotifications>(std::make_unique<platform::DBusNotificationServer>()));
    auto &notifications = p.keep<NotificationService>(p.notifications, std::make_unique<NotificationService>());
    SonvaleRepository *backend = &repository;
    notifications.setPushTokenUpload([backend](const QString &token) -> QCoro::Task<std::optional<bool>> {
        const auto confirmation = co_await backend->savePushToken(token);
        co_return confirmation ? std::optional<bool>(confirmation->success) : std::nullopt;
    });
    p.keep<PushNotificationService>(p.pushNotifications, std::make_unique<PushNotificationService>());

    // Sign-in: the token of every backend call.
    std::unique_ptr<platform::identity::IdentityClient> identity;
    if (environment.makeIdentityClient) {
        identity = environment.makeIdentityClient();
    } else {
        identity = std::make_unique<platform::identity::IdentityClient>(
            platform::identity::IdentityConfig::fromBuildSettings(), std::make_unique<platform::identity::KeychainTokenStore>(),
            std::make_unique<platform::identity::DesktopUrlOpener>());
    }
    auto &authentication = p.keep<AuthenticationManager>(
        p.authentication, std::make_unique<AuthenticationManager>(configuration, std::move(identity)));
    TokenProvider::setShared(&authentication);
    p.step(QStringLiteral("TokenProvider"), [] { TokenProvider::setShared(nullptr); });

    // The shell: the navigation stack, the player tips already seen, the window's stored switches.
    p.keep<Router>(p.router, std::make_unique<Router>());
    auto &tips = p.keep<TipManager>(p.tips, std::make_unique<TipManager>(defaults));
    p.keep<PlayerTips>(p.playerTips, std::unique_ptr<PlayerTips>(std::make_unique<StoredPlayerTips>(tips)));
    p.keep<AppStorage>(p.appStorage, std::make_unique<AppStorage>(defaults));
    p.keep<SessionManager>(p.session, std::make_unique<SessionManager>(SessionManager::Services{
                                          &authentication, &player, &tips, &configuration, {}}));

    logger().debug(QStringLiteral("Built: ") + p.order.join(QStringLiteral(", ")));
}

CompositionRoot::~CompositionRoot()
{
    for (auto it = m->teardown.rbegin(); it != m->teardown.rend(); ++it)
        (*it)();
    m->teardown.clear();
    g_current = nullptr;
}

CompositionRoot *CompositionRoot::current() { return g_current; }

const QStringList &CompositionRoot::buildOrder() const { return m->order; }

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

} // namespace sv
