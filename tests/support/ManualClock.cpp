#include "ManualClock.h"

#include "TestSupport.h"

#include <algorithm>

namespace sv::test {

namespace {

class ManualTimerBackend final : public platform::TimerBackend {
public:
    explicit ManualTimerBackend(ManualClock &clock) : m_clock(clock), m_clockAlive(clock.aliveFlag()) {}
    ~ManualTimerBackend() override
    {
        *m_alive = false;
        stop();
    }

    void start(int intervalMs, bool singleShot, std::function<void()> onTimeout) override
    {
        stop();
        m_interval = singleShot ? std::max(0, intervalMs) : std::max(1, intervalMs);
        m_singleShot = singleShot;
        m_callback = std::move(onTimeout);
        arm();
    }

    // A timer can outlive its test's clock (work a finished test left on the wire); it then never fires.
    void stop() override
    {
        if (m_id && *m_clockAlive)
            m_clock.disarm(m_id);
        m_id = 0;
    }

    bool isActive() const override { return m_id != 0 && *m_clockAlive && m_clock.isArmed(m_id); }

private:
    void arm()
    {
        if (!*m_clockAlive)
            return;
        m_id = m_clock.arm(m_clock.monotonicMs() + m_interval, [this, alive = m_alive] {
            m_id = 0;
            if (!m_singleShot)
                arm();
            auto callback = m_callback; // the callback may destroy this backend
            callback();
            (void)alive;
        });
    }

    ManualClock &m_clock;
    std::shared_ptr<const bool> m_clockAlive;
    int m_interval = 0;
    bool m_singleShot = true;
    quint64 m_id = 0;
    std::function<void()> m_callback;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

ManualClock::ManualClock(QDateTime start) : m_start(std::move(start)) {}
ManualClock::~ManualClock() { *m_alive = false; }

std::unique_ptr<platform::TimerBackend> ManualClock::createTimer()
{
    return std::make_unique<ManualTimerBackend>(*this);
}

quint64 ManualClock::arm(qint64 dueMs, std::function<void()> fire)
{
    const quint64 id = m_nextId++;
    m_armed.emplace(id, std::make_pair(dueMs, std::move(fire)));
    return id;
}

void ManualClock::disarm(quint64 id) { m_armed.erase(id); }

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_nowMs + std::max<qint64>(0, ms);
    settle();
    for (;;) {
        // The earliest due timer; ties fire in the order they were armed.
        auto next = m_armed.end();
        for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
            if (it->second.first <= target && (next == m_armed.end() || it->second.first < next->second.first))
                next = it;
        }
        if (next == m_armed.end())
            break;
        m_nowMs = std::max(m_nowMs, next->second.first);
        auto fire = std::move(next->second.second);
        m_armed.erase(next);
        fire();
        settle();
    }
    m_nowMs = target;
    settle();
}

} // namespace sv::test
