#pragma once

#include "audio/players/OnboardingPlayer.h"
#include "playback/ActionPlayerManager.h"

#include <memory>

namespace sv {

namespace audio {
class Engine;
}

// Makes the players of the first-run screens' guide sounds (the action sounds, the square's sound and
// the guiding tone) on the application's audio engine. A screen's players are its own: made when the
// screen opens, gone with it.
class GuideSoundPlayers {
public:
    explicit GuideSoundPlayers(audio::Engine &engine) : m_engine(engine) {}

    std::unique_ptr<ActionPlayerManager> makeActionPlayers(float volume) const;
    std::unique_ptr<audio::OnboardingPlayer> makeGuidePlayer(double volume, double crossfadeDuration) const;

private:
    audio::Engine &m_engine;
};

} // namespace sv
