#include "player/SleepTimerModel.h"

#include "core/DurationText.h"
#include "playback/MusicManager.h"
#include "playback/TaskManager.h"

#include <QPointer>

#include <cmath>

namespace sv {

namespace {
double nowSeconds() { return double(platform::Clock::instance().now().toMSecsSinceEpoch()) / 1000.0; }
} // namespace

SleepTimerModel::SleepTimerModel(MusicManager &player, TaskManager &scheduler, AnalyticManager analytics,
                                 QObject *parent)
    : QObject(parent), m_player(player), m_scheduler(scheduler), m_analytics(std::move(analytics))
{
}

SleepTimerModel::~SleepTimerModel() { m_ticker.stop(); }

void SleepTimerModel::setTimerTime(double value)
{
    m_timerTime = value;
    applyTimerTime();
    Q_EMIT timerChanged();
}

void SleepTimerModel::applyTimerTime()
{
    if (m_timerTime != -1) {
        m_player.startTimer(m_timerTime);
        updateCountdown();
        return;
    }
    m_ticker.stop();
    m_player.cancelTimer();
    m_countdownTimer.reset();
}

void SleepTimerModel::updateCountdown()
{
    const auto ends = m_scheduler.taskEnds();
    if (!ends) {
        m_countdownTimer.reset();
        return;
    }
    // A late tick never shows time below zero.
    const double left = double(platform::Clock::instance().now().msecsTo(*ends)) / 1000.0;
    m_countdownTimer = std::max(0.0, left);
}

QVariant SleepTimerModel::countdownTimerValue() const
{
    return m_countdownTimer ? QVariant(*m_countdownTimer) : QVariant();
}

QString SleepTimerModel::durationText(double seconds) { return sv::durationText(std::max(0.0, seconds)); }

QString SleepTimerModel::countdownText() const
{
    return m_countdownTimer ? durationText(*m_countdownTimer) : QString();
}

void SleepTimerModel::startCountdownTicker()
{
    m_ticker.stop();
    m_ticker.start(kTickerIntervalMs, [this] { countdownTick(); });
}

void SleepTimerModel::countdownTick()
{
    if (m_isPausedTimer)
        return;
    m_timerTick = nowSeconds();
    updateCountdown();
    Q_EMIT timerChanged();
}

void SleepTimerModel::togglePausedTimer()
{
    if (!m_scheduler.taskEnds())
        return;
    m_isPausedTimer = !m_isPausedTimer;
    Q_EMIT timerChanged();
}

void SleepTimerModel::panelAppeared() { m_analytics.send(AnalyticEvent::timerOpened); }

void SleepTimerModel::panelDisappeared() { m_analytics.send(AnalyticEvent::timerClosed); }

void SleepTimerModel::startSleepTimer(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    m_isPausedTimer = false;
    setTimerTime(seconds);
    const QPointer<SleepTimerModel> self(this);
    m_scheduler.start(seconds, [self] {
        if (SleepTimerModel *model = self.data())
            model->timerFinished();
    });
    m_analytics.send(AnalyticEvent::timerStarted);
    startCountdownTicker();
}

void SleepTimerModel::endTimerEarly()
{
    setTimerTime(-1);
    m_scheduler.abort();
    if (m_isPausedTimer) {
        m_isPausedTimer = false;
        Q_EMIT timerChanged();
    }
}

void SleepTimerModel::cancelSleepTimer()
{
    endTimerEarly();
    m_analytics.send(AnalyticEvent::timerCanceled);
}

void SleepTimerModel::timerFinished()
{
    // The sleep stop and the countdown come due together; the stop is not dropped when its
    // timer has not fired yet.
    if (m_player.hasTimerTask())
        m_player.pauseAll(MusicManager::kSleepFadeSeconds);
    m_isPausedTimer = false;
    setTimerTime(-1);
    m_analytics.send(AnalyticEvent::timerFinished);
}

void SleepTimerModel::pauseOrContinueSleepTimer()
{
    // Without a countdown there is nothing to pause or continue.
    if (!m_scheduler.taskEnds())
        return;
    togglePausedTimer();
    if (m_isPausedTimer) {
        m_scheduler.setPausedDate(platform::Clock::instance().now());
        m_player.pauseAll(1);
        m_analytics.send(AnalyticEvent::timerPaused);
    } else {
        m_analytics.send(AnalyticEvent::timerContinued);
        m_scheduler.pauseOrResume();
        m_player.playAll();
        updateCountdown();
        Q_EMIT timerChanged();
    }
}

} // namespace sv
