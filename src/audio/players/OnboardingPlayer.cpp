#include "audio/players/OnboardingPlayer.h"

#include "audio/engine/Engine.h"
#include "audio/engine/Workers.h"
#include "platform/Paths.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sv::audio {

using platform::console;

QString OnboardingPlayer::rawValue(AudioFileName name)
{
    switch (name) {
    case AudioFileName::one: return QStringLiteral("1");
    case AudioFileName::two: return QStringLiteral("2");
    case AudioFileName::three: return QStringLiteral("3");
    case AudioFileName::four: return QStringLiteral("4");
    case AudioFileName::onboarding: return QStringLiteral("onboarding");
    }
    return {};
}

std::optional<OnboardingPlayer::AudioFileName> OnboardingPlayer::audioFileName(const QString &raw)
{
    for (auto f : {AudioFileName::one, AudioFileName::two, AudioFileName::three, AudioFileName::four,
                   AudioFileName::onboarding})
        if (rawValue(f) == raw)
            return f;
    return std::nullopt;
}

OnboardingPlayer::OnboardingPlayer(Engine &engine, double volume, double crossfadeDuration, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_playerA(engine),
      m_playerB(engine),
      m_playerMixer(engine),
      m_eq(engine),
      m_outputMixer(engine),
      m_volume(volume),
      m_crossfadeDuration(crossfadeDuration),
      m_crossfadeManager(float(crossfadeDuration), 10)
{
    m_logger.debug(QStringLiteral("🎛 OnboardingPlayer initialized with volume: %1").arg(volume, 0, 'f', 6));
    m_playerA.setVolume(float(volume));
    m_playerB.setVolume(float(volume));
    m_outputMixer.setOutputVolume(float(volume));
    m_eq.setFilterType(EqNode::FilterType::lowPass);
    m_eq.setFrequency(8000.0f);
    m_eq.setBypass(true);
    m_engine.connect(m_playerA, m_playerMixer);
    m_engine.connect(m_playerB, m_playerMixer);
    m_engine.connect(m_playerMixer, m_eq);
    m_engine.connect(m_eq, m_outputMixer);
    m_engine.connect(m_outputMixer, m_engine.mainMixer());
    m_engineRunning = true;
    // The manager belongs to this player: its callbacks never outlive it.
    m_crossfadeManager.onChangeMainVolume = [this](float v) { m_currentPlayer->setVolume(v); };
    m_crossfadeManager.onChangeQueueVolume = [this](float v) { m_nextPlayer->setVolume(v); };
}

OnboardingPlayer::~OnboardingPlayer()
{
    m_trackTimer.stop();
    m_crossfadeManager.cancel();
    m_playerA.stop();
    m_playerB.stop();
    m_engineRunning = false;
    m_currentAudio.reset();
    m_pendingAudio.reset();
    m_isCrossfading = false;
    m_isPaused = false;
    m_logger.debug(QStringLiteral("👻 OnboardingPlayer deinitialized"));
}

void OnboardingPlayer::setPaused(bool paused)
{
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged(paused);
}

void OnboardingPlayer::load(AudioFileName file, std::function<void(const PcmBufferPtr &)> then)
{
    if (auto it = m_buffers.find(file); it != m_buffers.end()) {
        then(it->second);
        return;
    }
    const QString raw = rawValue(file);
    const QString path = platform::Paths::resourceFile(raw + QStringLiteral(".mp3"));
    if (path.isEmpty()) {
        m_logger.debug(QStringLiteral("Error: %1.mp3 not found").arg(raw));
        then(nullptr);
        return;
    }
    const auto token = m_token;
    ++m_loading;
    AudioFile::load(m_engine.workers().loader, path, m_engine.sampleRate(), this, [this, file, raw, token, then = std::move(then)](PcmBufferPtr buffer, QString error) {
        --m_loading;
        if (!buffer || buffer->frames() == 0) {
            m_logger.debug(QStringLiteral("Error loading file %1: %2").arg(raw, error));
            buffer = nullptr;
        } else {
            m_buffers[file] = buffer;
        }
        if (token == m_token)
            then(buffer);
    });
}

void OnboardingPlayer::restartEngineIfNeeded()
{
    if (m_engineRunning)
        return;
    console(QStringLiteral("🔄 Restarting audio engine..."));
    m_engineRunning = true; // the shared engine runs on; this graph's part of it resumes
}

void OnboardingPlayer::fadeIn()
{
    m_pausing = false; // a pause fading out is overtaken
    m_pauseCompletions.clear();
    m_crossfadeManager.fade(0.0f, std::nullopt, float(m_crossfadeDuration), float(m_volume), float(m_volume));
}

void OnboardingPlayer::play(AudioFileName file)
{
    if (m_currentAudio == file && !m_isCrossfading && !m_isPaused)
        return;
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    m_logger.debug(QStringLiteral("🎵 Start playing %1, isPaused: %2, isCrossfading: %3")
                       .arg(rawValue(file), b(m_isPaused), b(m_isCrossfading)));
    m_pendingAudio = file;
    if (!m_currentAudio) {
        m_currentAudio = file;
        setPaused(false);
        start(file);
        return;
    }
    if (m_isPaused) {
        resume();
        return;
    }
    if (m_isCrossfading)
        return;
    m_trackTimer.stop();
    crossfade();
}

void OnboardingPlayer::start(AudioFileName file)
{
    ++m_token;
    load(file, [this, file](const PcmBufferPtr &buffer) {
        if (!buffer)
            return;
        m_currentTrackDuration = double(buffer->frames()) / buffer->sampleRate;
        m_logger.debug(QStringLiteral("currentTrackDuration: %1").arg(m_currentTrackDuration, 0, 'f', 6));
        applyFilterFor(file);
        restartEngineIfNeeded();
        if (!m_engineRunning) {
            m_logger.debug(QStringLiteral("Engine not running"));
            return;
        }
        m_currentPlayer->stop();
        m_currentPlayer->setVolume(0.0f);
        m_currentPlayer->scheduleBuffer(buffer);
        m_isCrossfading = false;
        if (m_isPaused || m_pausing) // paused while it was decoded: it waits on the node for the resume
            return;
        m_currentPlayer->play();
        armTrackTimer(m_currentTrackDuration - m_crossfadeDuration - m_crossfadeLeadTime);
        fadeIn();
    });
}

void OnboardingPlayer::resume()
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
    m_currentPlayer->setVolume(0.0f);
    m_currentPlayer->play();
    fadeIn();
    // The resumed pass repeats too: its crossfade is due as before, counted from where it resumed, and
    // not before the fade-in has ended. (A pass still being decoded arms it when it starts.)
    if (m_currentTrackDuration > 0) {
        const double position = double(m_currentPlayer->framePosition()) / m_engine.sampleRate();
        armTrackTimer(std::max(m_crossfadeDuration,
                               m_currentTrackDuration - position - m_crossfadeDuration - m_crossfadeLeadTime));
    }
}

void OnboardingPlayer::armTrackTimer(double afterSeconds)
{
    m_trackTimer.stop();
    const double seconds = std::max(0.0, afterSeconds);
    m_trackTimer.startOnce(int(std::lround(seconds * 1000)), [this] { crossfade(); });
}

void OnboardingPlayer::crossfade()
{
    if (!m_currentAudio)
        return;
    const AudioFileName next = m_pendingAudio.value_or(*m_currentAudio);
    // Set while the file is decoded, so that a play meanwhile only records its file.
    m_isCrossfading = true;
    ++m_token;
    load(next, [this](const PcmBufferPtr &buffer) {
        if (!buffer) {
            m_isCrossfading = false;
            return;
        }
        restartEngineIfNeeded();
        if (!m_engineRunning) {
            m_logger.debug(QStringLiteral("Engine not running"));
            return;
        }
        m_nextPlayer->stop();
        m_nextPlayer->setVolume(0.0f);
        m_nextPlayer->scheduleBuffer(buffer);
        m_nextPlayer->play();
        m_crossfadeRunning = true;
        m_pausing = false; // a pause fading out is overtaken
        m_pauseCompletions.clear();
        QPointer<OnboardingPlayer> guard(this);
        m_crossfadeManager.crossfade(std::int64_t(m_crossfadeDuration), float(m_volume), [guard] {
            if (auto *self = guard.data()) {
                self->m_logger.debug(QStringLiteral("Crossfade completed"));
                self->finishCrossfade();
            }
        });
    });
}

void OnboardingPlayer::swapPasses()
{
    m_crossfadeRunning = false;
    m_currentPlayer->stop();
    std::swap(m_currentPlayer, m_nextPlayer);
    if (m_pendingAudio) {
        m_currentAudio = m_pendingAudio;
        m_pendingAudio.reset();
    }
    if (m_currentAudio) {
        applyFilterFor(*m_currentAudio);
        if (auto it = m_buffers.find(*m_currentAudio); it != m_buffers.end())
            m_currentTrackDuration = double(it->second->frames()) / it->second->sampleRate;
    }
    // Only the file in use stays decoded.
    std::erase_if(m_buffers, [this](const auto &entry) { return entry.first != m_currentAudio; });
    m_isCrossfading = false;
}

void OnboardingPlayer::finishCrossfade()
{
    swapPasses();
    armTrackTimer(m_currentTrackDuration - m_crossfadeDuration - m_crossfadeLeadTime);
}

bool OnboardingPlayer::pauseWithFade(std::function<void()> completion)
{
    if (m_isPaused || !m_currentAudio)
        return false;
    m_trackTimer.stop();
    // A crossfade overtaken by the pause: both nodes fade out from where they are, and at the end the
    // incoming pass takes over, paused; a second pause during that fade-out keeps it so. A crossfade
    // still being decoded simply does not happen. (A start still being decoded waits on the node for
    // the resume.)
    if (m_crossfadeRunning) {
        m_pauseSwapsPasses = true;
        m_crossfadeRunning = false;
    } else if (m_isCrossfading && !m_pauseSwapsPasses) {
        m_isCrossfading = false;
        ++m_token;
    }
    if (!m_pausing)
        m_pauseCompletions.clear(); // left over from a fade-out that a fade-in overtook
    m_pausing = true;
    if (completion)
        m_pauseCompletions.push_back(std::move(completion));
    QPointer<OnboardingPlayer> guard(this);
    auto end = [guard] {
        auto *self = guard.data();
        if (!self)
            return;
        self->m_pausing = false;
        if (std::exchange(self->m_pauseSwapsPasses, false))
            self->swapPasses();
        // The engine pauses: both nodes are silent.
        self->m_currentPlayer->pause();
        self->m_nextPlayer->pause();
        self->m_engineRunning = false;
        self->setPaused(true);
        self->m_logger.debug(QStringLiteral("Playback paused with fade\u2011out"));
        const auto completions = std::exchange(self->m_pauseCompletions, {});
        for (const auto &run : completions)
            run();
    };
    // Each node fades from the volume it has now: a fade-in or another fade-out may be half way.
    const std::optional<float> queueFrom =
        m_pauseSwapsPasses ? std::optional<float>(m_nextPlayer->volume()) : std::nullopt;
    m_crossfadeManager.fadeOverSeconds(std::int64_t(m_crossfadeDuration), m_currentPlayer->volume(), queueFrom, 0.0f,
                                       0.0f, std::move(end));
    return true;
}

void OnboardingPlayer::applyFilterFor(AudioFileName file)
{
    if (file == AudioFileName::onboarding) {
        m_eq.setBypass(false);
        m_eq.setFrequency(m_frequency);
    } else {
        m_eq.setBypass(true);
        m_eq.setFrequency(8000.0f);
    }
}

void OnboardingPlayer::applyCutoff()
{
    if (m_currentAudio != AudioFileName::onboarding)
        return;
    const double nyquist = m_engine.sampleRate() / 2.0;
    const double cutoff = std::min(nyquist, std::max(20.0, double(m_frequency) * std::pow(2.0, double(m_detune) / 1200.0)));
    m_eq.setFrequency(float(cutoff));
}

void OnboardingPlayer::setDetune(float cents)
{
    m_detune = cents;
    Q_EMIT detuneChanged(cents);
    applyCutoff();
}

void OnboardingPlayer::setFrequency(float hz)
{
    m_frequency = hz;
    Q_EMIT frequencyChanged(hz);
    applyCutoff();
}

} // namespace sv::audio
