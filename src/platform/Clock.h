#pragma once

#include <QDateTime>

#include <coroutine>
#include <functional>
#include <memory>

namespace sv::platform {

// What a timer needs of its clock: arm once or repeatedly, disarm.
class TimerBackend {
public:
    virtual ~TimerBackend() = default;
    virtual void start(int intervalMs, bool singleShot, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The one source of time for timed behaviour. Production uses the system clock; tests install a
// manual clock and advance it, so minutes of fades and countdowns run in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds on a monotonic scale.
    virtual qint64 monotonicMs() const = 0;
    // Wall-clock time.
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<TimerBackend> createTimer() = 0;

    // The installed clock. Without one, code that runs without the application (unit tests, tools)
    // reads the system clock as a process default; the application installs the one it owns.
    static Clock &instance();
    // Installs `clock` for everything created afterwards; nullptr removes it.
    static void setInstance(Clock *clock);
    // The installed clock; null when there is none.
    static Clock *installed();
    // A clock on the system's time, for the application to own and install.
    static std::unique_ptr<Clock> makeSystemClock();
};

// A main-thread timer on the current clock. Stopping it, or destroying it, cancels a pending timeout.
class Timer {
public:
    Timer();
    explicit Timer(Clock &clock);
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void start(int intervalMs, std::function<void()> onTimeout); // repeating
    void startOnce(int delayMs, std::function<void()> onTimeout);
    void stop();
    bool isActive() const;

private:
    std::unique_ptr<TimerBackend> m_backend;
};

// co_await sleepFor(ms): resumes on the main thread after `ms` on the current clock. Destroying the
// suspended coroutine cancels the wake-up.
class SleepAwaiter {
public:
    explicit SleepAwaiter(int ms) : m_ms(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    int m_ms;
    std::unique_ptr<Timer> m_timer;
};

inline SleepAwaiter sleepFor(int ms) { return SleepAwaiter(ms); }

} // namespace sv::platform
