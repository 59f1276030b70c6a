#include "audio/players/CrossfadeMusicPlayer.h"

#include "core/NotificationNames.h"
#include "audio/engine/StreamPlayer.h"
#include "audio/players/PlayerFailureReporter.h"
#include "platform/NotificationCenter.h"

#include <QPointer>

namespace sv::audio {

using platform::console;

namespace {

QString optionalText(const QString &value, bool present)
{
    return present ? QStringLiteral("Optional(") + value + QLatin1Char(')') : QStringLiteral("nil");
}

} // namespace

CrossfadeMusicPlayer::CrossfadeMusicPlayer(std::int64_t fadeFPS, PlayerType playerType, float crossfadeTime,
                                           double suffixTimeToCrossfade, Engine &engine, MixerNode *output,
                                           QObject *parent)
    : CrossfadePlayerBase(fadeFPS, crossfadeTime, suffixTimeToCrossfade, engine, output, parent),
      m_playerType(playerType)
{
}

CrossfadeMusicPlayer::~CrossfadeMusicPlayer() = default;

QString CrossfadeMusicPlayer::typeName() const
{
    switch (m_playerType) {
    case PlayerType::main: return QStringLiteral("main");
    case PlayerType::layer: return QStringLiteral("layer");
    case PlayerType::weather: return QStringLiteral("weather");
    }
    return {};
}

void CrossfadeMusicPlayer::report(const QString &message)
{
    if (auto *reporter = m_reporter ? m_reporter : PlayerFailureReporter::shared())
        reporter->log(message);
}

void CrossfadeMusicPlayer::pause(std::int64_t seconds) { pauseWithCompletion(seconds, {}); }

QCoro::Task<> CrossfadeMusicPlayer::fadeAsync(float to)
{
    struct Wait {
        std::shared_ptr<detail::OnceWaiter> waiter = std::make_shared<detail::OnceWaiter>();
        platform::Timer fallback;
    };
    auto wait = std::make_shared<Wait>();
    std::weak_ptr<Wait> weak = wait;
    fadeVolumes(2, to, to, [weak] {
        auto w = weak.lock();
        if (!w || w->waiter->done)
            return;
        console(debugQuoted(timeLine(QStringLiteral("fadeAsync performVolumeFadeOut completion"))));
        w->waiter->resume();
    });
    wait->fallback.startOnce(5000, [weak] {
        auto w = weak.lock();
        if (!w || w->waiter->done)
            return;
        console(debugQuoted(timeLine(QStringLiteral("fadeAsync continuation fallback triggered"))));
        w->waiter->resume();
    });
    co_await detail::wait(wait->waiter);
}

void CrossfadeMusicPlayer::playerChanged()
{
    // Every new item gets its own status checks.
    m_attemptsToCheckStatus = 0;
    m_recheck.stop();
}

void CrossfadeMusicPlayer::playerChangedLater()
{
    if (m_playerType == PlayerType::main)
        checkStatus();
}

void CrossfadeMusicPlayer::checkStatus()
{
    StreamPlayer *p = player();
    if (!p || !p->hasItem())
        return;
    switch (p->status()) {
    case ItemStatus::unknown: {
        console(timeLine(QStringLiteral("⏳ Still preparing checkStatus")));
        // The timer belongs to this player: it never fires after it.
        m_recheck.startOnce(1000, [this] {
            CrossfadeMusicPlayer *self = this;
            self->m_attemptsToCheckStatus += 1;
            if (self->m_attemptsToCheckStatus <= kMaxStatusRechecks) {
                console(timeLine(QStringLiteral("⏳ Still preparing checkStatus againg")));
                self->checkStatus();
            }
        });
        break;
    }
    case ItemStatus::failed: {
        const QString details = optionalText(p->errorText(), !p->errorText().isEmpty()) + QStringLiteral(", url: ") +
                                optionalText(p->itemLocation(), !p->itemLocation().isEmpty());
        console(QStringLiteral("❌ [") + platform::timeText() + QStringLiteral("] Player item failed checkStatus: ") +
                details);
        QMetaObject::invokeMethod(
            this, [] { platform::NotificationCenter::defaultCenter().post(NotificationName::refreshSonvale); },
            Qt::QueuedConnection);
        m_attemptsToCheckStatus = 0;
        report(QStringLiteral("Player item failed checkStatus: ") + details);
        break;
    }
    case ItemStatus::readyToPlay:
        console(QStringLiteral("✅ Player is ready to play checkStatus ") + typeName());
        m_attemptsToCheckStatus = 0;
        break;
    }
}

void CrossfadeMusicPlayer::progressTime(double current)
{
    if (progressTimeChanged)
        progressTimeChanged(current);
}

void CrossfadeMusicPlayer::requestNextItem()
{
    if (startFetchingSongForCrossfade)
        startFetchingSongForCrossfade();
}

void CrossfadeMusicPlayer::crossfadeEnded()
{
    if (queueIsEmptyEvent)
        queueIsEmptyEvent();
}

void CrossfadeMusicPlayer::resetDone()
{
    console(debugQuoted(timeLine(QStringLiteral("CrossfadeMusicPlayer reset calles: ") + typeName())));
}

void CrossfadeMusicPlayer::playQueuePlayer(const QString &url, std::function<void()> completion)
{
    PlayerPtr q = crossfadePlayer();
    if (!q) {
        m_logger.error(
            QStringLiteral("[%1] crossfade: crossfadePlayer is nil (playQueuePlayer)").arg(platform::timeText()));
        setIsCrossfading(false);
        return;
    }
    noteFadeStarting();
    QPointer<CrossfadeMusicPlayer> guard(this);
    crossfadeManager().crossfade(
        std::int64_t(crossfadeManager().crossfadeTime()), volume(), [guard, q, url, completion = std::move(completion)] {
            CrossfadeMusicPlayer *self = guard.data();
            if (!self) {
                console(timeLine(QStringLiteral("self is nil playQueuePlayer")));
                return;
            }
            self->queuePlayEnd(q, url, completion);
        });
    startQueued(q);
}

} // namespace sv::audio

namespace sv::audio {

void CrossfadeMusicPlayer::queuePlayEnd(const PlayerPtr &q, const QString &url, const std::function<void()> &completion)
{
    setPlayer(q);
    setPlayerVolumeApplied(q->volume());
    setCrossfadePlayer(nullptr);
    // The queued item has taken over: the next one is asked for near its end, as after a crossfade.
    setIsCrossfading(false);
    later(
        [this, url] {
            PlayerPtr slot = crossfadePlayer();
            setupQueuePlayer(url, slot);
            setCrossfadePlayer(slot);
        },
        timeLine(QStringLiteral("self is nil playQueuePlayer 2")));
    if (crossfadeState)
        crossfadeState(false);
    if (completion)
        completion();
}

} // namespace sv::audio
