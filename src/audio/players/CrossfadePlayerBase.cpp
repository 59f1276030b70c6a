#include "audio/players/CrossfadePlayerBase.h"

#include "audio/engine/Engine.h"
#include "audio/engine/StreamPlayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace sv::audio {

using platform::console;

QString lastPathComponent(const QString &location)
{
    if (location.contains(QStringLiteral("://")))
        return QUrl(location).fileName();
    return QFileInfo(location).fileName();
}

bool isReachableLocalFile(const QString &location)
{
    QString path = location;
    if (location.contains(QStringLiteral("://"))) {
        const QUrl url(location);
        if (!url.isLocalFile())
            return false;
        path = url.toLocalFile();
    }
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

CrossfadePlayerBase::CrossfadePlayerBase(std::int64_t fadeFPS, float crossfadeTime, double suffixTimeToCrossfade,
                                         Engine &engine, MixerNode *output, QObject *parent)
    : QObject(parent),
      m_engine(engine),
      m_output(output),
      m_crossfadeManager(crossfadeTime, fadeFPS),
      m_bufferManager(std::make_unique<PlayerBufferManager>()),
      m_suffixTimeToCrossfade(suffixTimeToCrossfade)
{
    // The manager belongs to this player, so its callbacks never outlive it.
    m_crossfadeManager.onChangeMainVolume = [this](float v) {
        setPlayerVolumeApplied(v);
        limitOutgoingDecoding(); // moved on with each step, in case the steps fall behind
    };
    m_crossfadeManager.onChangeQueueVolume = [this](float v) {
        m_queueVolume = v;
        applyQueueVolume();
    };
}

CrossfadePlayerBase::~CrossfadePlayerBase()
{
    removePeriodicTimeObserver();
}

void CrossfadePlayerBase::later(std::function<void()> fn, const QString &goneLine)
{
    QPointer<CrossfadePlayerBase> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, fn = std::move(fn), goneLine] {
            if (self)
                fn();
            else if (!goneLine.isEmpty())
                console(goneLine);
        },
        Qt::QueuedConnection);
}

void CrossfadePlayerBase::setPlayerVolumeApplied(float v)
{
    m_playerVolume = v;
    if (m_player) {
        m_player->setVolume(v);
        if (playerVolumeChanged)
            playerVolumeChanged(v);
    }
}

void CrossfadePlayerBase::applyQueueVolume()
{
    if (!m_crossfadePlayer)
        return;
    const float v = m_queueVolume ? *m_queueVolume : m_playerVolume ? *m_playerVolume : m_volume;
    m_crossfadePlayer->setVolume(v);
    if (queueVolumeChanged)
        queueVolumeChanged(v);
}

void CrossfadePlayerBase::setVolume(float volume)
{
    m_volume = volume;
    volumeWritten();
    setPlayerVolumeApplied(volume);
}

void CrossfadePlayerBase::setState(MusicPlayerState state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_logger.debug(stateLogLine(state));
    if (stateChanged)
        stateChanged(state);
}

QString CrossfadePlayerBase::stateLogLine(MusicPlayerState state) const
{
    return QStringLiteral("crossfade Player state: ") + caseName(state);
}

void CrossfadePlayerBase::setStateForUI(MusicPlayerState state)
{
    if (state == m_stateForUI)
        return;
    m_stateForUI = state;
    m_logger.debug(QStringLiteral("crossfade stateForUI: ") + caseName(state));
    if (stateChangedForUI)
        stateChangedForUI(state);
}

void CrossfadePlayerBase::setIsCrossfading(bool value)
{
    m_isCrossfading = value;
    console(debugQuoted(timeLine(QStringLiteral("isCrossfading in crossfade player: ") +
                                 (value ? QStringLiteral("true") : QStringLiteral("false")))));
}

void CrossfadePlayerBase::setPlayer(PlayerPtr player)
{
    m_player = std::move(player);
    playerChanged();
    later([this] {
        removePeriodicTimeObserver();
        addPeriodicTimeObserver();
        playerChangedLater();
    });
}

void CrossfadePlayerBase::setupQueuePlayer(const QString &url, PlayerPtr &slot)
{
    if (url.isEmpty()) {
        m_logger.error(QStringLiteral("[%1] setupQueuePlayer: url is nil ").arg(platform::timeText()));
        return;
    }
    console(timeLine(QStringLiteral("setupPlayer with url: ") + lastPathComponent(url) + QLatin1Char(')')));
    auto player = std::make_shared<StreamPlayer>(m_engine, m_output);
    // A new player is silent until one of the start paths gives it its volume (each volume change is
    // ramped by the engine, so it must not start loud and be turned down).
    player->setVolume(0.0f);
    player->setReadAhead(kReadAhead);
    // The current player decodes at once (its status is checked); a queued one only once it is played,
    // so a queued item that is replaced before its crossfade costs nothing, and the ring of one that
    // is crossfaded into is sized for the read-ahead the crossfade asks for.
    player->replaceCurrentItem(url, &slot == &m_player ? StreamPlayer::Loading::now : StreamPlayer::Loading::onPlay);
    if (slot)
        slot->replaceCurrentItem({});
    if (&slot == &m_player)
        setPlayer(std::move(player));
    else
        slot = std::move(player);
}

QCoro::Task<> CrossfadePlayerBase::prepare(const QString &url)
{
    m_logger.info(QStringLiteral("[%1] Preparing %2...").arg(platform::timeText(), lastPathComponent(url)));
    const bool reachable = isReachableLocalFile(url);
    setupQueuePlayer(url, m_player);
    PlayerPtr slot = crossfadePlayer();
    setupQueuePlayer(url, slot);
    setCrossfadePlayer(slot);
    // The new players are silent until played: an item that was sounding is gone, so the state says
    // what is heard (the welcome music replaced by the first track must not read "playing", or the
    // next play/stop toggle would pause what never started).
    if (m_state != MusicPlayerState::stopped && m_state != MusicPlayerState::paused) {
        setState(MusicPlayerState::stopped);
        setStateForUI(MusicPlayerState::stopped);
    }
    if (!reachable) {
        QPointer<CrossfadePlayerBase> self(this);
        PlayerPtr current = m_player; // kept for the wait
        co_await m_bufferManager->forceBuffer(current.get());
        if (!self)
            co_return;
    }
}

void CrossfadePlayerBase::noteFadeStarting()
{
    if (m_crossfadeRunning) {
        m_crossfadeRunning = false;
        m_crossfadeOvertaken = true;
        if (m_player)
            m_player->clearDecodingLimit(); // the outgoing item may play on after all
    }
}

void CrossfadePlayerBase::limitOutgoingDecoding()
{
    if (m_crossfadeRunning && m_player)
        m_player->limitDecodingAhead(m_crossfadeManager.remainingSeconds() + kOutgoingDecodeMargin);
}

void CrossfadePlayerBase::play()
{
    setStateForUI(MusicPlayerState::playing);
    // A crossfade overtaken by a pause (or by this play) never reaches its end, which is what clears the
    // flag; left set, no later tick would ask for the next item and the stream would end with this one.
    if (m_isCrossfading && (m_crossfadeOvertaken || m_crossfadeRunning))
        setIsCrossfading(false);
    m_crossfadeOvertaken = false;
    noteFadeStarting();
    m_crossfadeOvertaken = false;
    if (m_player)
        m_player->setVolume(0.0f);
    m_crossfadeManager.fade(0.0f, std::nullopt, 2.0f, m_volume, m_volume);
    later([this] {
        setState(MusicPlayerState::playing);
        if (m_player) {
            m_player->play();
            m_player->setRate(m_speedUpSoundPlayingRate);
        }
    });
}

void CrossfadePlayerBase::pauseWithCompletion(std::int64_t seconds, std::function<void()> completion)
{
    setStateForUI(MusicPlayerState::paused);
    QPointer<CrossfadePlayerBase> guard(this);
    fadeVolumes(seconds, 0.0f, 0.0f, [guard, completion = std::move(completion)] {
        CrossfadePlayerBase *self = guard.data();
        if (!self)
            return;
        console(timeLine(QStringLiteral("Pause performVolumeFadeOut")));
        self->setState(MusicPlayerState::paused);
        if (StreamPlayer *p = self->m_player.get())
            p->pause();
        if (StreamPlayer *q = self->m_crossfadePlayer.get())
            q->pause();
        if (completion)
            completion();
    });
    console(debugQuoted(timeLine(QStringLiteral("Pause performVolumeFadeOut ") + caseName(m_state))));
}

void CrossfadePlayerBase::fadeVolumes(std::int64_t seconds, float toMain, float toQueue,
                                      std::function<void()> completion)
{
    std::optional<float> mainFrom, queueFrom;
    if (m_player)
        mainFrom = m_player->volume();
    if (m_crossfadePlayer)
        queueFrom = m_crossfadePlayer->volume();
    noteFadeStarting();
    m_crossfadeManager.fadeOverSeconds(seconds, mainFrom, queueFrom, toMain, toQueue, std::move(completion));
}

void CrossfadePlayerBase::startQueued(const PlayerPtr &q)
{
    // The incoming player starts silent; the first step raises it from 0.
    m_queueVolume = 0.0f;
    q->setVolume(0.0f);
    std::weak_ptr<StreamPlayer> weakQ = q;
    later([this, weakQ] {
        if (auto p = weakQ.lock()) {
            p->play();
            p->setVolume(m_queueVolume.value_or(0.0f));
            p->setRate(m_speedUpSoundPlayingRate);
        }
    });
}

void CrossfadePlayerBase::crossfade(MusicPlayerState s)
{
    setIsCrossfading(true);
    setState(s);
    PlayerPtr q = crossfadePlayer();
    if (!q) {
        m_logger.error(QStringLiteral("[%1] crossfade: crossfadePlayer is nil").arg(platform::timeText()));
        setIsCrossfading(false);
        return;
    }
    const auto seconds = std::int64_t(m_crossfadeManager.crossfadeTime());
    q->setReadAhead(kIncomingReadAhead);
    noteFadeStarting();
    m_crossfadeOvertaken = false;
    m_crossfadeRunning = true;
    QPointer<CrossfadePlayerBase> guard(this);
    m_crossfadeManager.crossfade(seconds, m_volume, [guard, q] {
        CrossfadePlayerBase *self = guard.data();
        if (!self) {
            console(timeLine(QStringLiteral("self is nil crossfadeWithRequestingNewTrack")));
            return;
        }
        self->crossfadeEnd(q);
    });
    // The outgoing item goes when the crossfade ends: what it holds past that would be decoded in vain.
    limitOutgoingDecoding();
    startQueued(q);
}

void CrossfadePlayerBase::crossfadeEnd(const PlayerPtr &q)
{
    m_crossfadeRunning = false;
    // Its 10 s of read-ahead were for coming in; as the current item it keeps the 2 s every item asks
    // for (it goes on in a ring sized for that, the large ring's memory going back as it is played,
    // and less is decoded in vain when the next crossfade cuts it off).
    q->setReadAhead(kReadAhead);
    setPlayer(q); // the old current player goes, faded to 0
    const float v = q->volume();
    setPlayerVolumeApplied(v);
    setCrossfadePlayer(nullptr);
    crossfadeEnded();
    if (m_state == MusicPlayerState::crossfading || m_state == MusicPlayerState::autocrossfade)
        setState(MusicPlayerState::playing);
    setIsCrossfading(false);
}

void CrossfadePlayerBase::addPeriodicTimeObserver()
{
    if (!m_player)
        return;
    removePeriodicTimeObserver();
    QPointer<CrossfadePlayerBase> self(this);
    StreamPlayer *observed = m_player.get();
    m_timeObserver = observed->addPeriodicTimeObserver(1.0, [self, observed](double current) {
        if (!self) {
            console(timeLine(QStringLiteral("self is nil addPeriodicTimeObserver")));
            return;
        }
        self->tick(observed, current);
    });
    m_timeObserverPlayer = m_player;
}

void CrossfadePlayerBase::removePeriodicTimeObserver()
{
    if (!m_timeObserverPlayer || !m_timeObserver)
        return;
    m_timeObserverPlayer->removeTimeObserver(m_timeObserver);
    m_timeObserver = 0;
    m_timeObserverPlayer.reset();
}

void CrossfadePlayerBase::tick(StreamPlayer *observed, double current)
{
    if (!observed->hasItem())
        return;
    const double duration = observed->duration();
    progressTime(current);
    if (progressChanged)
        progressChanged(lastPathComponent(observed->itemLocation()) + QLatin1Char('\n') + durationText(current) +
                        QLatin1Char('/') + durationText(duration));
    if (m_suffixTimeToCrossfade >= duration - current && !m_isCrossfading) {
        setIsCrossfading(true);
        later([this] { requestNextItem(); }, timeLine(QStringLiteral("self is nil addPeriodicTimeObserver 2")));
    }
}

void CrossfadePlayerBase::reset()
{
    later(
        [this] {
            setCrossfadePlayer(nullptr);
            setPlayer(nullptr);
            setVolume(0.0f);
            setState(MusicPlayerState::stopped);
            setStateForUI(MusicPlayerState::stopped);
            resetDone();
        },
        debugQuoted(timeLine(QStringLiteral("reset self is nil"))));
}

} // namespace sv::audio
