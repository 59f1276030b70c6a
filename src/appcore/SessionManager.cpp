/*
 * Runs the sign-out as a coroutine that waits once, on the identity sign-out, and then makes its
 * local resets in one go. The services are held by reference and have to outlive this object.
 */
#include "appcore/SessionManager.h"

#include "appcore/TipManager.h"
#include "auth/AuthenticationManager.h"
#include "platform/Installed.h"
#include "playback/MusicManager.h"
#include "services/ConfigurationService.h"

#include <QPointer>

namespace sv {

SessionManager &SessionManager::shared() { return platform::Installed<SessionManager>::get(); }

SessionManager::SessionManager(Services services, QObject *parent)
    : QObject(parent),
      m_authentication(platform::required(services.authentication, "the authentication manager")),
      m_player(platform::required(services.player, "the music manager")),
      m_tips(platform::required(services.tips, "the tips")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_analytics(services.analytics ? std::move(*services.analytics) : AnalyticManager())
{
}

QCoro::Task<> SessionManager::signOut()
{
    // The object can be destroyed while the coroutine waits; the pointer then turns null and no
    // member is touched.
    const QPointer<SessionManager> self(this);
    co_await m_authentication.signOut();
    if (!self)
        co_return;
    m_player.pauseAll(kPauseFadeSeconds);
    m_tips.reset();
    m_player.cancelTimer();
    m_configuration.setUsesMetricSystem(false);
    m_player.setSession(std::nullopt);
    m_player.updateNowPlaying();
    m_analytics.reset();
    // Sent after the reset, so the event follows the change of identity.
    m_analytics.send(AnalyticEvent::logout);
}

} // namespace sv
