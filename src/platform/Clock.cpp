/*
 * Provides the system clock, the installed-clock pointer and the timers that run on them. A Timer
 * takes its backend from a clock once, at construction, so installing another clock affects only
 * timers made later. SleepAwaiter owns a Timer whose callback resumes the coroutine; that may
 * destroy the Timer and its backend in the middle of the timeout, which the backend is built to
 * survive.
 */
#include "platform/Clock.h"

#include "platform/Installed.h"

#include <QElapsedTimer>
#include <QTimer>

namespace sv::platform {

namespace {

class QtTimerBackend final : public TimerBackend {
public:
    QtTimerBackend() { m_timer->setTimerType(Qt::PreciseTimer); }

    ~QtTimerBackend() override
    {
        *m_alive = false;
        // A timer may be destroyed from its own timeout (a coroutine resumed by it finishes, say).
        if (m_firing) {
            // The QTimer is still emitting its signal here, so it is silenced and left to the
            // event loop to delete.
            m_timer->stop();
            m_timer->disconnect();
            m_timer.release()->deleteLater();
        }
    }

    void start(int intervalMs, bool singleShot, std::function<void()> onTimeout) override
    {
        // Without this, each restart would add a connection and one timeout would run the callback
        // several times.
        m_timer->disconnect();
        m_callback = std::move(onTimeout);
        m_timer->setSingleShot(singleShot);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            m_firing = true;
            auto callback = m_callback; // the callback may destroy this backend
            // This copy outlives the backend and tells, after the callback, whether m_firing may
            // still be touched.
            auto alive = m_alive;
            callback();
            if (*alive)
                m_firing = false;
        });
        m_timer->start(std::max(0, intervalMs));
    }

    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    std::unique_ptr<QTimer> m_timer = std::make_unique<QTimer>();
    std::function<void()> m_callback;
    bool m_firing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SystemClock final : public Clock {
public:
    // Readings count from this construction, so values from two clocks cannot be compared.
    SystemClock() { m_elapsed.start(); }
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<TimerBackend> createTimer() override { return std::make_unique<QtTimerBackend>(); }

private:
    QElapsedTimer m_elapsed;
};

Clock *g_clock = nullptr;

} // namespace

Clock &Clock::instance()
{
    if (g_clock)
        return *g_clock;
    if (!processDefaultsAllowed())
        qFatal("The clock was read before the application built it");
    static SystemClock system;
    return system;
}

// Ownership stays with the caller, who must remove the clock here before destroying it.
void Clock::setInstance(Clock *clock) { g_clock = clock; }

Clock *Clock::installed() { return g_clock; }

std::unique_ptr<Clock> Clock::makeSystemClock() { return std::make_unique<SystemClock>(); }

Timer::Timer() : Timer(Clock::instance()) {}
Timer::Timer(Clock &clock) : m_backend(clock.createTimer()) {}
Timer::~Timer() = default;

void Timer::start(int intervalMs, std::function<void()> onTimeout)
{
    m_backend->start(intervalMs, false, std::move(onTimeout));
}

void Timer::startOnce(int delayMs, std::function<void()> onTimeout)
{
    m_backend->start(delayMs, true, std::move(onTimeout));
}

void Timer::stop() { m_backend->stop(); }
bool Timer::isActive() const { return m_backend->isActive(); }

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_timer = std::make_unique<Timer>();
    m_timer->startOnce(m_ms, [handle] { handle.resume(); });
}

} // namespace sv::platform
