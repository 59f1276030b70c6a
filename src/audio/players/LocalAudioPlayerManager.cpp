#include "audio/players/LocalAudioPlayerManager.h"

#include "platform/Installed.h"

#include "audio/engine/Engine.h"
#include "audio/players/MusicPlayerState.h"
#include "audio/players/PulseListeningAnalytics.h"
#include "platform/Paths.h"

#include <atomic>

namespace sv::audio {

using platform::console;

namespace {

std::atomic<PulseListeningAnalytics *> g_analytics{nullptr};

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

PulseListeningAnalytics *PulseListeningAnalytics::shared() { return g_analytics.load(); }
void PulseListeningAnalytics::setShared(PulseListeningAnalytics *analytics) { g_analytics.store(analytics); }

LocalAudioPlayerManager &LocalAudioPlayerManager::shared() { return platform::Installed<LocalAudioPlayerManager>::get(); }

LocalAudioPlayerManager::LocalAudioPlayerManager(Engine &engine, double volume, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_player(engine),
      m_playerMixer(engine),
      m_eq(engine),
      m_outputMixer(engine),
      m_volume(volume)
{
    m_engine.connect(m_player, m_playerMixer);
    m_engine.connect(m_playerMixer, m_eq);
    m_engine.connect(m_eq, m_outputMixer);
    m_engine.connect(m_outputMixer, m_engine.mainMixer());
    m_eq.setFilterType(EqNode::FilterType::lowPass);
    m_eq.setFrequency(8000.0f);
    m_eq.setBypass(true);
    m_player.setVolume(float(volume));
    m_outputMixer.setOutputVolume(float(volume));
    m_engineRunning = true;
    m_logger.debug(QStringLiteral("🎛 LocalAudioPlayerManager initialized with volume: %1").arg(volume, 0, 'f', 6));
}

LocalAudioPlayerManager::~LocalAudioPlayerManager()
{
    ++m_generation; // completions of the node's segments find nothing to do
    m_logger.debug(QStringLiteral("👻 LocalAudioPlayerManager deinitialized"));
}

void LocalAudioPlayerManager::setDelegate(LocalAudioPlayerManagerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

LocalAudioPlayerManagerDelegate *LocalAudioPlayerManager::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void LocalAudioPlayerManager::setPaused(bool paused)
{
    m_isPaused = paused;
    Q_EMIT isPausedChanged(paused);
}

void LocalAudioPlayerManager::play(const QString &name)
{
    if (!canPlay) {
        m_logger.debug(QStringLiteral("Pulse Playback is disabled"));
        return;
    }
    if (m_currentAudio == name && !m_isPaused)
        return;
    m_logger.debug(QStringLiteral("🎵 Start playing %1, isPaused: %2").arg(name, boolText(m_isPaused)));
    m_pendingAudio = name;
    if (m_currentAudio) {
        if (m_isPaused) {
            // The paused file resumes; another file takes over exactly at the end of its pass.
            const QString current = *m_currentAudio;
            resume();
            if (name != current)
                schedulePending(name);
            return;
        }
        if (*m_currentAudio == name)
            return;
        stop();
    }
    m_currentAudio = name;
    setPaused(false);
    startLoop(name);
}

PcmBufferPtr LocalAudioPlayerManager::load(const QString &name)
{
    const QString path = platform::Paths::resourceFile(name + QStringLiteral(".m4a"));
    if (path.isEmpty()) {
        m_logger.debug(QStringLiteral("Error: %1.m4a not found").arg(name));
        return nullptr;
    }
    AudioFile file;
    QString error;
    if (!file.open(path, m_engine.sampleRate(), &error)) {
        m_logger.debug(QStringLiteral("Error loading file %1: %2").arg(name, error));
        return nullptr;
    }
    return file.buffer();
}

void LocalAudioPlayerManager::startLoop(const QString &name)
{
    const PcmBufferPtr buffer = load(name);
    if (!buffer || buffer->frames() == 0)
        return;
    m_currentTrackDuration = double(buffer->frames()) / buffer->sampleRate;
    m_logger.debug(QStringLiteral("currentTrackDuration: %1").arg(m_currentTrackDuration, 0, 'f', 6));
    m_eq.setBypass(true);
    m_eq.setFrequency(8000.0f);
    restartEngineIfNeeded();
    if (!m_engineRunning) {
        m_logger.debug(QStringLiteral("Engine not running"));
        return;
    }
    ++m_generation;
    m_player.stop();
    m_waitingId = 0;
    m_player.setVolume(float(m_volume));
    scheduleLooping(buffer);
    m_player.play();
}

void LocalAudioPlayerManager::scheduleLooping(const PcmBufferPtr &buffer)
{
    const auto id = m_nextBufferId++;
    m_loopingId = id;
    const auto generation = m_generation;
    QPointer<LocalAudioPlayerManager> guard(this);
    m_player.scheduleBuffer(buffer, PlayerNode::Loop::loops, [guard, generation, id] {
        if (auto *self = guard.data())
            self->segmentDone(generation, id);
    });
}

void LocalAudioPlayerManager::schedulePending(const QString &name)
{
    const PcmBufferPtr buffer = load(name);
    if (!buffer || buffer->frames() == 0)
        return;
    const auto id = m_nextBufferId++;
    m_waitingId = id;
    m_waitingName = name;
    const auto generation = m_generation;
    QPointer<LocalAudioPlayerManager> guard(this);
    // Behind the looping segment: the engine starts it exactly at the end of the pass, and it loops on.
    m_player.scheduleBuffer(buffer, PlayerNode::Loop::loops, [guard, generation, id] {
        if (auto *self = guard.data())
            self->segmentDone(generation, id);
    });
}

void LocalAudioPlayerManager::segmentDone(std::uint64_t generation, std::uint64_t id)
{
    // The looping segment gave way to the waiting one at the end of its pass.
    if (generation != m_generation || id != m_loopingId || m_waitingId == 0)
        return;
    m_loopingId = m_waitingId;
    m_waitingId = 0;
    m_currentAudio = m_waitingName;
    m_pendingAudio.reset();
    m_eq.setBypass(true);
    m_eq.setFrequency(8000.0f);
    if (auto buffer = load(m_waitingName); buffer && buffer->frames() > 0) {
        m_currentTrackDuration = double(buffer->frames()) / buffer->sampleRate;
        m_logger.debug(QStringLiteral("currentTrackDuration: %1").arg(m_currentTrackDuration, 0, 'f', 6));
    }
}

void LocalAudioPlayerManager::resume()
{
    if (!m_isPaused) {
        m_logger.debug(QStringLiteral("Playback already resumed or not paused"));
        return;
    }
    restartEngineIfNeeded();
    if (!m_engineRunning) {
        m_logger.debug(QStringLiteral("Engine not running"));
        return;
    }
    setPaused(false);
    m_logger.debug(QStringLiteral("Resuming playback with fade\u2011in"));
    m_player.setVolume(float(m_volume));
    m_player.play();
}

void LocalAudioPlayerManager::restartEngineIfNeeded()
{
    if (m_engineRunning)
        return;
    console(QStringLiteral("🔄 Restarting audio engine..."));
    m_engineRunning = true; // the shared engine itself never stops; this graph's part of it resumes
}

void LocalAudioPlayerManager::pause(std::function<void()> completion)
{
    if (!canPlay) {
        m_logger.debug(QStringLiteral("Pulse Playback is disabled"));
        if (completion)
            completion();
        return;
    }
    if (m_isPaused || !m_currentAudio)
        return;
    m_player.pause();
    m_engineRunning = false;
    setPaused(true);
    if (completion)
        completion();
}

void LocalAudioPlayerManager::stop()
{
    ++m_generation;
    m_player.stop();
    m_engineRunning = false;
    m_waitingId = 0;
    m_currentAudio.reset();
    m_pendingAudio.reset();
    setPaused(true);
}

void LocalAudioPlayerManager::setVolume(double volume)
{
    m_volume = volume;
    Q_EMIT volumeChanged(volume);
    m_outputMixer.setOutputVolume(float(volume));
    m_player.setVolume(float(volume));
    if (volume == 0.0) {
        if (canPlay)
            pause();
        else
            m_logger.debug(QStringLiteral("Pulse Playback is disabled"));
    }
}

void LocalAudioPlayerManager::playCurrent()
{
    if (!canPlay) {
        m_logger.debug(QStringLiteral("Pulse Playback is disabled"));
        return;
    }
    const QString name = m_currentAudio.value_or(QLatin1String(kDefaultPulse));
    console(debugQuoted(QStringLiteral("🎵 Playing audio: ") + name));
    play(name);
    if (auto *analytics = m_analytics ? m_analytics : PulseListeningAnalytics::shared()) {
        analytics->setArtist(QStringLiteral("lunebrook"));
        analytics->startSession();
    }
    if (auto *d = delegate())
        d->beatsPlayerDidStartPlayingAfterPause(name);
}

} // namespace sv::audio
