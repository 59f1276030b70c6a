#pragma once

#include "platform/Clock.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <memory>

namespace sv::test {

// A clock that moves only when told to. Timers fire in due order while it advances; after each firing
// the main thread's queued work runs until none is left (see settle()), so whatever one timer sets off
// on later turns happens at that timer's time, before the next fires.
class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    ~ManualClock() override;

    qint64 monotonicMs() const override { return m_nowMs; }
    QDateTime now() const override { return m_start.addMSecs(m_nowMs); }
    std::unique_ptr<platform::TimerBackend> createTimer() override;

    void advance(qint64 ms);
    void setWallClock(const QDateTime &start) { m_start = start.addMSecs(-m_nowMs); }
    int pendingTimers() const { return int(m_armed.size()); }

    // Internal to the timers.
    struct Armed {
        qint64 due;
        quint64 sequence;
    };
    quint64 arm(qint64 dueMs, std::function<void()> fire);
    void disarm(quint64 id);
    bool isArmed(quint64 id) const { return m_armed.count(id) != 0; }
    // False once the clock is gone; its timers hold it to stay harmless after that.
    std::shared_ptr<const bool> aliveFlag() const { return m_alive; }

private:
    QDateTime m_start;
    qint64 m_nowMs = 0;
    quint64 m_nextId = 1;
    std::map<quint64, std::pair<qint64, std::function<void()>>> m_armed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs a manual clock for the scope of a test.
class ScopedManualClock {
public:
    ScopedManualClock() { platform::Clock::setInstance(&clock); }
    ~ScopedManualClock() { platform::Clock::setInstance(nullptr); }
    ManualClock clock;
};

} // namespace sv::test
