#pragma once

// The services the screens' view models work with. QML makes a view model with no arguments; that
// constructor takes the set the composition root built and installed here, and nothing else (a view
// model never reaches for a class's own instance). Tests hand a view model a set of their own, or
// install one for the screens QML builds. A view model checks the members it uses when it is made: a
// missing one ends the process, naming it.

#include "platform/Installed.h"
#include "services/telemetry/AnalyticManager.h"

#include <optional>

namespace sv {

class AccountDesktop;
class AppStorage;
class AuthenticationManager;
class ConfigurationService;
class GuideSoundPlayers;
class LayerManager;
class LocationManager;
class MusicManager;
class PlayerTips;
class PulseAnalyticsManager;
class Router;
class SessionManager;
class SonvaleConfigurationManager;
class SonvaleRepository;
class SonvaleTrackLocationService;
class SVActionQueueService;
class TaskManager;
class UserSettings;

namespace audio {
class LocalAudioPlayerManager;
}

namespace platform {
class BuildSettings;
class NotificationCenter;
class UserDefaults;
} // namespace platform

struct ScreenServices {
    // The basics.
    const platform::BuildSettings *buildSettings = nullptr;
    platform::NotificationCenter *notifications = nullptr;
    platform::UserDefaults *defaults = nullptr;
    ConfigurationService *configuration = nullptr;
    // Playback.
    MusicManager *player = nullptr;
    LayerManager *layer = nullptr;
    TaskManager *scheduler = nullptr;
    UserSettings *settings = nullptr;
    SVActionQueueService *actionQueue = nullptr;
    SonvaleConfigurationManager *startup = nullptr;
    audio::LocalAudioPlayerManager *beatsPlayer = nullptr;
    PulseAnalyticsManager *pulseAnalytics = nullptr;
    GuideSoundPlayers *guideSounds = nullptr;
    LocationManager *location = nullptr;
    SonvaleTrackLocationService *trackLocation = nullptr;
    // The backend and the listener's account.
    SonvaleRepository *repository = nullptr;
    AuthenticationManager *auth = nullptr;
    SessionManager *session = nullptr;
    // The shell.
    Router *router = nullptr;
    AppStorage *storage = nullptr;
    AccountDesktop *desktop = nullptr;
    PlayerTips *tips = nullptr; // may be absent: no tips are shown then
    // Where the screens' events go; absent: the engines the composition root installed.
    std::optional<AnalyticManager> analytics;

    // The analytics of `analytics`, else of the installed engines.
    AnalyticManager analyticsOrInstalled() const { return analytics ? *analytics : AnalyticManager(); }

    // The set the composition root installed, for the view models QML makes; reading it before the
    // root installed one ends the process.
    static const ScreenServices &installed() { return platform::Installed<ScreenServices>::get(); }
};

} // namespace sv
