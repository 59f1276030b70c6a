#pragma once

#include "audio/players/CrossfadeManager.h"
#include "audio/players/MusicPlayerState.h"
#include "audio/players/PlayerBufferManager.h"

#include "platform/Logger.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sv::audio {

class Engine;
class MixerNode;
class StreamPlayer;

// What the main, weather and layer stream players share: a current player and a queued one on the
// engine, stepped fades and crossfades between them, forced buffering of remote items, a once-a-second
// progress tick that asks for the next item before the current one ends, and the playback state.
// Everything runs on the main thread.
class CrossfadePlayerBase : public QObject {
    Q_OBJECT
public:
    // Seconds of sound decoded ahead: of every item, and of the item a crossfade brings in.
    static constexpr double kReadAhead = 2.0;
    static constexpr double kIncomingReadAhead = 10.0;
    // How much longer than its crossfade the outgoing item is decoded for: the main loop may step the
    // crossfade late (each step moves the limit on, a quarter second at a time).
    static constexpr double kOutgoingDecodeMargin = 0.5;

    ~CrossfadePlayerBase() override;

    // Called when told; all optional.
    std::function<void(MusicPlayerState)> stateChanged;
    std::function<void(std::optional<float>)> playerVolumeChanged;
    std::function<void(std::optional<float>)> queueVolumeChanged;
    std::function<void(const QString &)> progressChanged;
    std::function<void(MusicPlayerState)> stateChangedForUI;

    float volume() const { return m_volume; }
    // The listener's volume: applied to the current player at once (a running fade overwrites it at its
    // next step); the queued player is left alone.
    void setVolume(float volume);

    MusicPlayerState state() const { return m_state; }
    MusicPlayerState stateForUI() const { return m_stateForUI; }
    bool isCrossfading() const { return m_isCrossfading; }
    std::optional<float> playerVolume() const { return m_playerVolume; }
    std::optional<float> queueVolume() const { return m_queueVolume; }
    double suffixTimeToCrossfade() const { return m_suffixTimeToCrossfade; }
    float speedUpSoundPlayingRate() const { return m_speedUpSoundPlayingRate; }

    using PlayerPtr = std::shared_ptr<StreamPlayer>;
    StreamPlayer *player() const { return m_player.get(); }
    StreamPlayer *timeObserverPlayer() const { return m_timeObserverPlayer.get(); }
    PlayerPtr crossfadePlayer() const { return m_crossfadePlayer; }
    void setCrossfadePlayer(PlayerPtr player) { m_crossfadePlayer = std::move(player); }

    CrossfadeManager &crossfadeManager() { return m_crossfadeManager; }
    PlayerBufferManager &bufferManager() { return *m_bufferManager; }

    // Both players on the item at `url` (a URL or a local path); a location that is not a local file is
    // force-buffered first. State is not changed.
    QCoro::Task<> prepare(const QString &url);
    // Fades the current player in from 0 to `volume` over 2.0 s and starts it.
    void play();
    // A new player on `url` into `slot` (an empty url is refused with an error log line).
    void setupQueuePlayer(const QString &url, PlayerPtr &slot);
    // Crossfades from the current player into the queued one; `state` is `s` meanwhile.
    void crossfade(MusicPlayerState s);
    // Fades both players from their present volumes to the targets.
    void fadeVolumes(std::int64_t seconds, float toMain, float toQueue, std::function<void()> completion = {});
    void addPeriodicTimeObserver();
    void removePeriodicTimeObserver();
    // Empties both slots, sets the volume to 0 and the state to stopped, on a later turn.
    void reset();

    // Whether a crossfade between the two players is stepping right now.
    bool isCrossfadeRunning() const { return m_crossfadeRunning; }

protected:
    CrossfadePlayerBase(std::int64_t fadeFPS, float crossfadeTime, double suffixTimeToCrossfade, Engine &engine,
                        MixerNode *output, QObject *parent);

    void setPlayer(PlayerPtr player);
    void setState(MusicPlayerState state);
    void setStateForUI(MusicPlayerState state);
    void setIsCrossfading(bool value);
    void pauseWithCompletion(std::int64_t seconds, std::function<void()> completion);
    // Starts `q` in a crossfade: silent at first, raised by the steps.
    void startQueued(const PlayerPtr &q);
    void applyQueueVolume();
    void setPlayerVolumeApplied(float v);
    // Marks a running crossfade as overtaken by the fade about to start.
    void noteFadeStarting();
    // Runs `fn` on a later turn of the main loop while this player lives; else writes `goneLine`.
    void later(std::function<void()> fn, const QString &goneLine = {});

    // What the kinds of player differ in.
    virtual void playerChanged() {}           // at once, on every change of the current player
    virtual void playerChangedLater() {}      // on the later turn that re-installs the observer
    virtual void progressTime(double current) = 0;
    virtual void requestNextItem() = 0;       // the end-of-item request, on a later turn
    virtual void crossfadeEnded() = 0;        // after the queued player became the current one
    virtual QString stateLogLine(MusicPlayerState state) const;
    virtual void resetDone() {}
    virtual void volumeWritten() {}

    const platform::Logger m_logger{"MusicPlayer", "Player"};
    Engine &m_engine;
    MixerNode *m_output;

private:
    void tick(StreamPlayer *observed, double current);
    void crossfadeEnd(const PlayerPtr &q);
    // While a crossfade runs: the outgoing item is decoded no further than it will be heard.
    void limitOutgoingDecoding();

    float m_volume = 1.0f;
    MusicPlayerState m_state = MusicPlayerState::stopped;
    MusicPlayerState m_stateForUI = MusicPlayerState::stopped;
    PlayerPtr m_player;
    PlayerPtr m_timeObserverPlayer;
    PlayerPtr m_crossfadePlayer;
    bool m_isCrossfading = false;
    int m_timeObserver = 0;
    float m_speedUpSoundPlayingRate = 1.0f;
    CrossfadeManager m_crossfadeManager;
    std::unique_ptr<PlayerBufferManager> m_bufferManager;
    double m_suffixTimeToCrossfade;
    std::optional<float> m_playerVolume;
    std::optional<float> m_queueVolume;
    bool m_crossfadeRunning = false;
    bool m_crossfadeOvertaken = false;
};

// The last path component of a URL or a local path.
QString lastPathComponent(const QString &location);
// Whether `location` names a local file that exists.
bool isReachableLocalFile(const QString &location);

} // namespace sv::audio
