#pragma once

#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace sv {

class AuthenticationManager;
class ConfigurationService;
class MusicManager;
class TipManager;

// Ends the listener's session in one operation, for every screen that signs out (the root screen on a
// deactivated account, the account screen's logout): the identity session and the stored account
// settings, the playback, the tips, the sleep stop, the temperature unit, the place and Now Playing,
// and the analytics identity. Navigation stays with the caller. Main thread only.
class SessionManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        AuthenticationManager *authentication = nullptr;
        MusicManager *player = nullptr;
        TipManager *tips = nullptr;
        ConfigurationService *configuration = nullptr;
        // The process-wide engine list unless given.
        std::optional<AnalyticManager> analytics;
    };

    // The application's instance, as the composition root built it.
    static SessionManager &shared();

    explicit SessionManager(Services services, QObject *parent = nullptr);

    // In this order: the identity sign-out (which clears the stored account settings), every player
    // paused with a 4-second fade, the tips unseen again, the sleep stop dropped, the temperature unit
    // back to Fahrenheit, the session's place cleared with Now Playing, the analytics identity reset,
    // then the event "logout". The steps after the sign-out run whatever it reported.
    QCoro::Task<> signOut();

    static constexpr int kPauseFadeSeconds = 4;

private:
    AuthenticationManager &m_authentication;
    MusicManager &m_player;
    TipManager &m_tips;
    ConfigurationService &m_configuration;
    AnalyticManager m_analytics;
};

} // namespace sv
