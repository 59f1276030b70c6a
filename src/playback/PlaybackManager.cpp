#include "playback/PlaybackManager.h"

namespace sv {

using platform::RemoteCommand;
using platform::RemoteCommandStatus;

PlaybackManager::PlaybackManager(platform::MediaSession &nowPlaying) : m_nowPlaying(nowPlaying)
{
    // Pause, play, next-track, in this order; each holds the manager weakly.
    const auto handler = [weak = std::weak_ptr<Closures>(m_state)](CommandClosure Closures::*member) {
        return [weak, member]() -> RemoteCommandStatus {
            const auto closures = weak.lock();
            if (!closures || !((*closures).*member))
                return RemoteCommandStatus::commandFailed;
            const CommandClosure closure = (*closures).*member;
            return closure() ? RemoteCommandStatus::success : RemoteCommandStatus::commandFailed;
        };
    };
    m_nowPlaying.setHandler(RemoteCommand::pause, handler(&Closures::didPause));
    m_nowPlaying.setHandler(RemoteCommand::play, handler(&Closures::didPlay));
    m_nowPlaying.setHandler(RemoteCommand::nextTrack, handler(&Closures::didHitNext));
    // Offered only once a closure answers them.
    m_nowPlaying.setEnabled(RemoteCommand::pause, false);
    m_nowPlaying.setEnabled(RemoteCommand::play, false);
    m_nowPlaying.setVolumeHandler([weak = std::weak_ptr<Closures>(m_state)](double volume) {
        const auto closures = weak.lock();
        if (!closures || !closures->didChangeVolume)
            return;
        const VolumeClosure closure = closures->didChangeVolume;
        closure(float(volume));
    });
}

PlaybackManager::~PlaybackManager() = default;

void PlaybackManager::setDidPlay(CommandClosure closure)
{
    m_state->didPlay = std::move(closure);
    m_nowPlaying.setEnabled(RemoteCommand::play, bool(m_state->didPlay));
}

void PlaybackManager::setDidPause(CommandClosure closure)
{
    m_state->didPause = std::move(closure);
    m_nowPlaying.setEnabled(RemoteCommand::pause, bool(m_state->didPause));
}

void PlaybackManager::setDidHitNext(CommandClosure closure)
{
    m_state->didHitNext = std::move(closure);
    // The next-track command's availability follows nextEnabled; a missing closure fails it.
}

void PlaybackManager::setNextEnabled(bool enabled)
{
    m_nextEnabled = enabled;
    m_nowPlaying.setEnabled(RemoteCommand::nextTrack, enabled);
}

void PlaybackManager::setPlaybackState(std::optional<PlaybackState> state)
{
    m_playbackState = state;
    if (state)
        m_nowPlaying.setPlaybackState(*state);
}

void PlaybackManager::setNowPlaying(const QString &title, const QString &artist)
{
    m_nowPlaying.setNowPlayingInfo(platform::NowPlayingInfo{title, artist, true});
}

void PlaybackManager::setVolume(float volume) { m_nowPlaying.setVolume(double(volume)); }

void PlaybackManager::setDidChangeVolume(VolumeClosure closure) { m_state->didChangeVolume = std::move(closure); }

} // namespace sv
