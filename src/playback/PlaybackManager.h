#pragma once

#include "platform/media/MediaSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sv {

// The bridge between the desktop's media controls and the playback coordinator, as the coordinator
// holds it (so that it can be replaced, in tests for one).
class PlaybackManagerProtocol {
public:
    // Answers a remote command: true for success, false for a refused command.
    using CommandClosure = std::function<bool()>;
    using PlaybackState = platform::NowPlayingPlaybackState;

    virtual ~PlaybackManagerProtocol() = default;

    virtual CommandClosure didPlay() const = 0;
    virtual void setDidPlay(CommandClosure closure) = 0;
    virtual CommandClosure didPause() const = 0;
    virtual void setDidPause(CommandClosure closure) = 0;
    virtual CommandClosure didHitNext() const = 0;
    virtual void setDidHitNext(CommandClosure closure) = 0;
    virtual bool nextEnabled() const = 0;
    virtual void setNextEnabled(bool enabled) = 0;
    virtual std::optional<PlaybackState> playbackState() const = 0;
    virtual void setPlaybackState(std::optional<PlaybackState> state) = 0;
    virtual void setNowPlaying(const QString &title, const QString &artist) = 0;

    // The desktop's volume control of the main stream: the volume it shows, and the closure that
    // receives the volumes it sets (already within 0..1). A bridge without a volume control ignores both.
    using VolumeClosure = std::function<void(float)>;
    virtual void setVolume(float) {}
    virtual void setDidChangeVolume(VolumeClosure) {}
};

// Remote commands and Now Playing on the media session. Its handlers for pause, play and next-track
// are registered at creation and stay for the whole run; each forwards to its closure (absent: the
// command fails). A command is offered to the desktop only while its closure is set; the next-track
// command also follows `nextEnabled`. The desktop's volume writes reach the volume closure (absent:
// they are ignored). Main thread only.
class PlaybackManager final : public PlaybackManagerProtocol {
public:
    explicit PlaybackManager(platform::MediaSession &nowPlaying);
    ~PlaybackManager() override;
    PlaybackManager(const PlaybackManager &) = delete;
    PlaybackManager &operator=(const PlaybackManager &) = delete;

    CommandClosure didPlay() const override { return m_state->didPlay; }
    void setDidPlay(CommandClosure closure) override;
    CommandClosure didPause() const override { return m_state->didPause; }
    void setDidPause(CommandClosure closure) override;
    CommandClosure didHitNext() const override { return m_state->didHitNext; }
    void setDidHitNext(CommandClosure closure) override;
    bool nextEnabled() const override { return m_nextEnabled; }
    void setNextEnabled(bool enabled) override;
    std::optional<PlaybackState> playbackState() const override { return m_playbackState; }
    void setPlaybackState(std::optional<PlaybackState> state) override;
    // Replaces the Now Playing information: the title, the artist, a live stream.
    void setNowPlaying(const QString &title, const QString &artist) override;
    void setVolume(float volume) override;
    void setDidChangeVolume(VolumeClosure closure) override;

private:
    struct Closures {
        CommandClosure didPlay;
        CommandClosure didPause;
        CommandClosure didHitNext;
        VolumeClosure didChangeVolume;
    };

    platform::MediaSession &m_nowPlaying;
    bool m_nextEnabled = true;
    std::optional<PlaybackState> m_playbackState;
    // Shared with the session's handlers, which hold it weakly.
    std::shared_ptr<Closures> m_state = std::make_shared<Closures>();
};

} // namespace sv
