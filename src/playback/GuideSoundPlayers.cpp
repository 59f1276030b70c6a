#include "playback/GuideSoundPlayers.h"

namespace sv {

std::unique_ptr<ActionPlayerManager> GuideSoundPlayers::makeActionPlayers(float volume) const
{
    return std::make_unique<ActionPlayerManager>(volume, m_engine);
}

std::unique_ptr<audio::OnboardingPlayer> GuideSoundPlayers::makeGuidePlayer(double volume, double crossfadeDuration) const
{
    return std::make_unique<audio::OnboardingPlayer>(m_engine, volume, crossfadeDuration);
}

} // namespace sv
