#pragma once

#include "audio/engine/Media.h"
#include "audio/engine/Nodes.h"
#include "platform/Logger.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sv::audio {

class Engine;
class PulseListeningAnalytics;

// The pulse: a short built-in beat ("<name>.m4a" among the resources) looping without a gap under the
// soundscape at its own volume. Graph: player node -> mixer -> low-pass band (bypassed) -> output mixer
// -> the engine. The volume is applied to the node and to the output mixer, so the gain is volume².
// Files are decoded off the main thread: a start or switch sounds once its file is decoded (at once
// for the files of the current and the pending loop, which are kept); the state changes at once.
class LocalAudioPlayerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
public:
    static constexpr const char *kDefaultPulse = "pulse_1_60_320";

    // The application's instance, on the shared engine, with volume 0.
    static LocalAudioPlayerManager &shared();

    LocalAudioPlayerManager(Engine &engine, double volume, QObject *parent = nullptr);
    ~LocalAudioPlayerManager() override;

    bool canPlay = false;
    // Where playCurrent opens a listening record (else PulseListeningAnalytics::shared()).
    void setAnalytics(PulseListeningAnalytics *analytics) { m_analytics = analytics; }

    // Starts, resumes or switches the loop (a switch asked for while paused happens at the loop's end).
    void play(const QString &name);
    void pause(std::function<void()> completion = {});
    void stop();
    void setVolume(double volume);
    // Resumes the pulse for the playback coordinator (the default pulse when none was chosen).
    void playCurrent();

    double volume() const { return m_volume; }
    bool isPaused() const { return m_isPaused; }
    std::optional<QString> currentAudio() const { return m_currentAudio; }
    std::optional<QString> pendingAudio() const { return m_pendingAudio; }
    double currentTrackDuration() const { return m_currentTrackDuration; }
    bool isEngineRunning() const { return m_engineRunning; }
    // Whether a file is being decoded for a start or a switch.
    bool isLoading() const { return m_loading > 0; }
    PlayerNode &playerNode() { return m_player; }
    EqNode &eq() { return m_eq; }

Q_SIGNALS:
    void volumeChanged(double volume);
    void isPausedChanged(bool isPaused);
    // The pulse was (re)started by playCurrent with the file `name`.
    void beatsPlayerDidStartPlayingAfterPause(const QString &name);

private:
    void setPaused(bool paused);
    void startLoop(const QString &name);
    void resume();
    void restartEngineIfNeeded();
    void forgetState();
    // Calls `then` with the decoded file (nullptr when it is missing or unreadable, already logged),
    // at once when it is kept, else from the main loop once decoded; not when `token` has moved on.
    void load(const QString &name, std::function<void(const PcmBufferPtr &)> then);
    void keepOnly(std::initializer_list<std::optional<QString>> names);
    void scheduleLooping(const PcmBufferPtr &buffer);
    void schedulePending(const QString &name);
    void segmentDone(std::uint64_t generation, std::uint64_t bufferId);

    const platform::Logger m_logger{"LocalAudioPlayerManager", "Player"};
    Engine &m_engine;
    PlayerNode m_player;
    MixerNode m_playerMixer;
    EqNode m_eq;
    MixerNode m_outputMixer;
    double m_volume;
    double m_currentTrackDuration = 0;
    std::optional<QString> m_currentAudio;
    std::optional<QString> m_pendingAudio;
    bool m_isPaused = true;
    bool m_engineRunning = false;
    PulseListeningAnalytics *m_analytics = nullptr;
    std::uint64_t m_generation = 0;   // moves on with every stop of the node
    std::uint64_t m_nextBufferId = 1;
    std::uint64_t m_loopingId = 0;    // the looping segment
    std::uint64_t m_waitingId = 0;    // the segment waiting for the loop's end
    QString m_waitingName;
    double m_waitingDuration = 0;
    std::uint64_t m_token = 0;        // moves on with every start, switch and stop: older loads are dropped
    int m_loading = 0;
    std::map<QString, PcmBufferPtr> m_buffers; // decoded files of the current and the pending loop
};

} // namespace sv::audio
