#pragma once

#include "platform/BuildSettings.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace sv::platform {
class UserDefaults;
class LocationProvider;
class DesktopNotifications;
class MediaSession;
namespace analytics {
class AnalyticsClient;
}
namespace crash {
class CrashLog;
class ErrorEventClient;
} // namespace crash
namespace identity {
class IdentityClient;
}
} // namespace sv::platform

namespace sv::audio {
class Engine;
class LocalAudioPlayerManager;
class CacheManager;
class TelemetryBridge;
} // namespace sv::audio

namespace sv {

class AppCommands;
class AppStorage;
class AuthenticationManager;
class CachedImageLoader;
class ConfigurationService;
class CrashlyticsManager;
class DebounceManager;
class HandOverInbox;
class LayerManager;
class LocationManager;
class MusicManager;
class NetworkMonitorService;
class NotificationService;
class PositionSource;
class PulseAnalyticsManager;
class PushNotificationService;
class SonvaleConfigurationManager;
class SonvaleRepository;
class SonvaleTrackLocationService;
class SVActionQueueService;
class TaskManager;
class TipManager;
class UserSettings;
class Router;

// Where the composition root gets what the machine provides. The application passes the real ones;
// tests pass a temporary settings file, an offline engine and a private bus.
struct RootEnvironment {
    // The build settings the launch read before the root; none: read them now.
    std::unique_ptr<platform::BuildSettings> buildSettings;
    QString settingsFile;   // the user defaults store's INI file
    QString audioOutput;    // "sdl", "null", "wav:<path>" or "offline"
    QString cacheDirectory; // the media cache; empty: the application's own
    QString imageCacheDirectory;
    QString catalogueFile;  // the layer catalogue; empty: the shipped one
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The identity client; none: the one the build settings configure, on the desktop's secret store.
    std::function<std::unique_ptr<platform::identity::IdentityClient>()> makeIdentityClient;
};

// What the application's shell is opened with: the sign-in redirect address, and what this launch
// brought on its command line (a redirect to hand to the sign-in, a launcher action to run).
struct ShellEnvironment {
    QUrl redirectUri;
    std::optional<QUrl> redirect;
    QString action;
    // What later launches hand over, taken since this instance claimed its name; none: the shell puts
    // its own objects on the root's bus and claims the name there.
    HandOverInbox *handOvers = nullptr;
};

// The composition root: builds every service and manager of the application once, in the order the
// launch needs them, with explicit references, owns them, and installs each as the instance its class's
// "shared" accessor reads. Destroyed in the reverse order; each object is uninstalled before it goes.
// Building it opens the audio output, takes the bus names and reads the settings; nothing else in the
// application does so on its own.
class CompositionRoot {
public:
    explicit CompositionRoot(RootEnvironment environment);
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot &) = delete;
    CompositionRoot &operator=(const CompositionRoot &) = delete;

    // The application's shell over the built objects: runs the launch sequence, registers the
    // running instance and the redirect hand-over on the bus, adds the tray item and the sleep watcher,
    // and opens the main window (false when it could not be loaded). The application calls it once;
    // tests of the services leave it out. All of it is owned here and goes before the services.
    bool openShell(const ShellEnvironment &shell);
    // The ordinary termination's steps, and the settings written out.
    void closeShell();

    // The root the application built; null before it and after it is gone.
    static CompositionRoot *current();

    // The order in which the objects were built, by class name (the launch checks and tests read it).
    const QStringList &buildOrder() const;

    platform::UserDefaults &defaults() const;
    ConfigurationService &configuration() const;
    platform::analytics::AnalyticsClient &analyticsClient() const;
    platform::crash::CrashLog &crashLog() const;
    platform::crash::ErrorEventClient &errorEvents() const;
    CrashlyticsManager &crashReporting() const;
    PulseAnalyticsManager &pulseAnalytics() const;
    audio::Engine &engine() const;
    audio::LocalAudioPlayerManager &beatsPlayer() const;
    NetworkMonitorService &network() const;
    platform::LocationProvider &locationProvider() const;
    LocationManager &location() const;
    SonvaleRepository &repository() const;
    LayerManager &layer() const;
    TaskManager &scheduler() const;
    platform::MediaSession &mediaSession() const;
    MusicManager &player() const;
    UserSettings &userSettings() const;
    audio::CacheManager &cache() const;
    SVActionQueueService &actionQueue() const;
    SonvaleConfigurationManager &sonvaleConfigureManager() const;
    DebounceManager &debounce() const;
    CachedImageLoader &images() const;
    platform::DesktopNotifications &desktopNotifications() const;
    NotificationService &notifications() const;
    AuthenticationManager &authentication() const;
    Router &router() const;
    TipManager &tips() const;
    AppStorage &appStorage() const;
    AppCommands &commands() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace sv
