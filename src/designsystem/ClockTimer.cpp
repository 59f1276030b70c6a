#include "designsystem/ClockTimer.h"

#include <QPointer>

namespace sv {

ClockTimer::ClockTimer(QObject *parent) : QObject(parent), m_timer(std::make_unique<platform::Timer>()) {}

ClockTimer::~ClockTimer() = default;

void ClockTimer::setInterval(int interval)
{
    interval = qMax(0, interval);
    if (interval == m_interval)
        return;
    m_interval = interval;
    Q_EMIT intervalChanged();
    if (m_running)
        arm();
}

void ClockTimer::setRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    Q_EMIT repeatChanged();
    if (m_running)
        arm();
}

void ClockTimer::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running)
        arm();
    else
        m_timer->stop();
    Q_EMIT runningChanged();
}

void ClockTimer::start() { setRunning(true); }

void ClockTimer::stop() { setRunning(false); }

void ClockTimer::restart()
{
    if (m_running)
        arm();
    else
        setRunning(true);
}

void ClockTimer::arm()
{
    m_timer->stop();
    if (m_repeat)
        m_timer->start(m_interval, [this] { fire(); });
    else
        m_timer->startOnce(m_interval, [this] { fire(); });
}

void ClockTimer::fire()
{
    QPointer<ClockTimer> self(this);
    if (!m_repeat) {
        m_running = false;
        Q_EMIT runningChanged();
    }
    if (self)
        Q_EMIT triggered();
}

} // namespace sv
