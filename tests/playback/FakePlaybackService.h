#pragma once

// The desktop's media controls as the playback coordinator sees them: commands and state kept, no
// session bus.

#include "playback/PlaybackManager.h"

#include <QString>

#include <optional>
#include <utility>

namespace sv::test {

class FakePlaybackService final : public PlaybackManagerProtocol {
public:
    CommandClosure didPlay() const override { return m_didPlay; }
    void setDidPlay(CommandClosure c) override { m_didPlay = std::move(c); }
    CommandClosure didPause() const override { return m_didPause; }
    void setDidPause(CommandClosure c) override { m_didPause = std::move(c); }
    CommandClosure didHitNext() const override { return m_didHitNext; }
    void setDidHitNext(CommandClosure c) override { m_didHitNext = std::move(c); }
    bool nextEnabled() const override { return m_nextEnabled; }
    void setNextEnabled(bool enabled) override { m_nextEnabled = enabled; }
    std::optional<PlaybackState> playbackState() const override { return m_state; }
    void setPlaybackState(std::optional<PlaybackState> state) override { m_state = state; }
    void setNowPlaying(const QString &t, const QString &a) override
    {
        title = t;
        artist = a;
    }
    void setVolume(float v) override { shownVolume = v; }
    void setDidChangeVolume(VolumeClosure c) override { didChangeVolume = std::move(c); }

    QString title;
    QString artist;
    std::optional<float> shownVolume;
    VolumeClosure didChangeVolume;

private:
    CommandClosure m_didPlay, m_didPause, m_didHitNext;
    bool m_nextEnabled = true;
    std::optional<PlaybackState> m_state;
};

} // namespace sv::test
