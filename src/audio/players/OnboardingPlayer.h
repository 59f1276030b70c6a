#pragma once

#include "audio/engine/Media.h"
#include "audio/engine/Nodes.h"
#include "audio/players/CrossfadeManager.h"
#include "platform/Clock.h"
#include "platform/Logger.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace sv::audio {

class Engine;

// The onboarding wizard's guide sounds ("<name>.mp3" among the resources), repeated for as long as a page
// shows: shortly before the end of a pass the next pass (the same file or a newly asked one) starts on
// the other node and the two crossfade. A low-pass band behind both nodes follows `frequency` and
// `detune` while the "onboarding" sound plays. Gain: node volume x output volume. Files are decoded off
// the main thread (the files in use are kept): a start or a crossfade begins once its file is decoded.
// A pause fades each node out from the volume it has at that moment (a pause during a fade-in or
// during another pause's fade-out never jumps up first). A pause that comes during a crossfade fades
// both nodes out and ends the crossfade there: the incoming pass is the one that resumes, however
// many pauses follow before the fade-out ends.
class OnboardingPlayer final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(float detune READ detune WRITE setDetune NOTIFY detuneChanged)
    Q_PROPERTY(float frequency READ frequency WRITE setFrequency NOTIFY frequencyChanged)
public:
    enum class AudioFileName { one, two, three, four, onboarding };
    static QString rawValue(AudioFileName name);
    static std::optional<AudioFileName> audioFileName(const QString &raw);

    OnboardingPlayer(Engine &engine, double volume, double crossfadeDuration, QObject *parent = nullptr);
    ~OnboardingPlayer() override;

    void play(AudioFileName file);
    // Fades out over the crossfade duration, then pauses and runs `completion`. Returns false, and
    // never runs `completion`, when there is nothing to fade (idle or paused already). A pause that
    // overtakes another one's fade-out runs both completions at its end.
    bool pauseWithFade(std::function<void()> completion = {});

    bool isPaused() const { return m_isPaused; }
    float detune() const { return m_detune; }
    float frequency() const { return m_frequency; }
    void setDetune(float cents);
    void setFrequency(float hz);

    double volume() const { return m_volume; }
    std::optional<AudioFileName> currentAudio() const { return m_currentAudio; }
    std::optional<AudioFileName> pendingAudio() const { return m_pendingAudio; }
    bool isCrossfading() const { return m_isCrossfading; }
    double currentTrackDuration() const { return m_currentTrackDuration; }
    bool isTrackTimerArmed() const { return m_trackTimer.isActive(); }
    // Whether a file is being decoded for a start or a crossfade.
    bool isLoading() const { return m_loading > 0; }
    double crossfadeLeadTime() const { return m_crossfadeLeadTime; }
    PlayerNode &currentPlayer() { return *m_currentPlayer; }
    PlayerNode &nextPlayer() { return *m_nextPlayer; }
    EqNode &eq() { return m_eq; }

Q_SIGNALS:
    void isPausedChanged(bool isPaused);
    void detuneChanged(float detune);
    void frequencyChanged(float frequency);

private:
    // Calls `then` with the decoded file (nullptr when missing or unreadable, already logged): at once
    // when it is kept, else once decoded, unless another start, crossfade or pause came meanwhile.
    void load(AudioFileName file, std::function<void(const PcmBufferPtr &)> then);
    void start(AudioFileName file);
    void resume();
    void crossfade();
    void finishCrossfade();
    // The crossfade's end: the incoming pass becomes the current one.
    void swapPasses();
    void armTrackTimer(double afterSeconds);
    void applyFilterFor(AudioFileName file);
    void applyCutoff();
    void restartEngineIfNeeded();
    void setPaused(bool paused);
    void fadeIn();

    const platform::Logger m_logger{"OnboardingPlayer", "Player"};
    Engine &m_engine;
    PlayerNode m_playerA;
    PlayerNode m_playerB;
    MixerNode m_playerMixer;
    EqNode m_eq;
    MixerNode m_outputMixer;
    double m_volume;
    PlayerNode *m_currentPlayer = &m_playerA;
    PlayerNode *m_nextPlayer = &m_playerB;
    double m_crossfadeDuration;
    platform::Timer m_trackTimer;
    double m_currentTrackDuration = 0;
    double m_crossfadeLeadTime = 10.0;
    std::optional<AudioFileName> m_currentAudio;
    std::optional<AudioFileName> m_pendingAudio;
    bool m_isCrossfading = false;
    CrossfadeManager m_crossfadeManager;
    bool m_isPaused = false;
    float m_detune = 0.0f;
    float m_frequency = 8000.0f;
    bool m_engineRunning = false;
    bool m_crossfadeRunning = false; // the manager is stepping a crossfade
    bool m_pausing = false;          // the manager is stepping a pause's fade-out
    bool m_pauseSwapsPasses = false; // that fade-out ended a crossfade: the incoming pass takes over
    std::vector<std::function<void()>> m_pauseCompletions; // run when the running fade-out ends
    std::uint64_t m_token = 0;       // moves on with every start, crossfade and pause
    int m_loading = 0;
    std::map<AudioFileName, PcmBufferPtr> m_buffers; // the files in use
};

} // namespace sv::audio
