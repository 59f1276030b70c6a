#include "audio/players/LocalAudioPlayerManager.h"

#include "platform/Installed.h"

#include "audio/engine/Engine.h"
#include "audio/engine/Workers.h"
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
        // A stop, but the node sounds on until the new file is decoded; then it is cut over (the start
        // stops the node, which fades the old file out over the engine's ramp).
        forgetState();
    }
    m_currentAudio = name;
    setPaused(false);
    startLoop(name);
}

void LocalAudioPlayerManager::load(const QString &name, std::function<void(const PcmBufferPtr &)> then)
{
    if (auto it = m_buffers.find(name); it != m_buffers.end()) {
        then(it->second);
        return;
    }
    const QString path = platform::Paths::resourceFile(name + QStringLiteral(".m4a"));
    if (path.isEmpty()) {
        m_logger.debug(QStringLiteral("Error: %1.m4a not found").arg(name));
        then(nullptr);
        return;
    }
    const auto token = m_token;
    ++m_loading;
    AudioFile::load(m_engine.workers().loader, path, m_engine.sampleRate(), this, [this, name, token, then = std::move(then)](PcmBufferPtr buffer, QString error) {
        --m_loading;
        if (!buffer || buffer->frames() == 0) {
            m_logger.debug(QStringLiteral("Error loading file %1: %2").arg(name, error));
            buffer = nullptr;
        } else {
            m_buffers[name] = buffer;
        }
        if (token == m_token)
            then(buffer);
    });
}

void LocalAudioPlayerManager::keepOnly(std::initializer_list<std::optional<QString>> names)
{
    std::erase_if(m_buffers, [&](const auto &entry) {
        for (const auto &n : names)
            if (n && *n == entry.first)
                return false;
        return true;
    });
}

void LocalAudioPlayerManager::startLoop(const QString &name)
{
    load(name, [this, name](const PcmBufferPtr &buffer) {
        if (!buffer) {
            m_player.stop(); // what sounded before is stopped all the same
            return;
        }
        m_currentTrackDuration = double(buffer->frames()) / buffer->sampleRate;
        m_logger.debug(QStringLiteral("currentTrackDuration: %1").arg(m_currentTrackDuration, 0, 'f', 6));
        keepOnly({m_currentAudio, m_pendingAudio});
        m_eq.setBypass(true);
        m_eq.setFrequency(8000.0f);
        restartEngineIfNeeded();
        if (!m_engineRunning) {
            m_logger.debug(QStringLiteral("Engine not running"));
            m_player.stop();
            return;
        }
        ++m_generation;
        m_player.stop();
        m_waitingId = 0;
        m_player.setVolume(float(m_volume));
        scheduleLooping(buffer);
        if (!m_isPaused) // paused while it was decoded: it waits on the node for the resume
            m_player.play();
    });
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
    load(name, [this, name](const PcmBufferPtr &buffer) {
        if (!buffer || m_pendingAudio != name)
            return;
        const auto id = m_nextBufferId++;
        m_waitingId = id;
        m_waitingName = name;
        m_waitingDuration = double(buffer->frames()) / buffer->sampleRate;
        const auto generation = m_generation;
        QPointer<LocalAudioPlayerManager> guard(this);
        // Behind the looping segment: the engine starts it exactly at the end of the pass, and it loops on.
        m_player.scheduleBuffer(buffer, PlayerNode::Loop::loops, [guard, generation, id] {
            if (auto *self = guard.data())
                self->segmentDone(generation, id);
        });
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
    m_currentTrackDuration = m_waitingDuration;
    m_logger.debug(QStringLiteral("currentTrackDuration: %1").arg(m_currentTrackDuration, 0, 'f', 6));
    keepOnly({m_currentAudio});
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
    forgetState();
    m_player.stop();
}

void LocalAudioPlayerManager::forgetState()
{
    ++m_generation;
    ++m_token; // a start or switch still being decoded does not happen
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
    Q_EMIT beatsPlayerDidStartPlayingAfterPause(name);
}

} // namespace sv::audio
