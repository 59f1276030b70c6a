#include "audio/engine/Ticker.h"

#include "platform/Clock.h"

#include <algorithm>
#include <map>
#include <vector>

namespace sv::audio::detail {

// The one timer behind every Ticker made while a given clock is installed. It lives as long as a
// ticker uses it.
class TickHub : public std::enable_shared_from_this<TickHub> {
public:
    explicit TickHub(platform::Clock &clock) : m_clock(clock), m_timer(clock) {}

    static std::shared_ptr<TickHub> forCurrentClock()
    {
        static std::weak_ptr<TickHub> current;
        static platform::Clock *currentClock = nullptr;
        platform::Clock &clock = platform::Clock::instance();
        auto hub = current.lock();
        if (!hub || currentClock != &clock) {
            hub = std::make_shared<TickHub>(clock);
            current = hub;
            currentClock = &clock;
        }
        return hub;
    }

    int add(int intervalMs, std::function<void()> onTick)
    {
        const qint64 now = m_clock.monotonicMs();
        const qint64 interval = std::max(1, intervalMs);
        const qint64 earliest = now + interval / 2;
        const qint64 due = (earliest + interval - 1) / interval * interval; // first grid point from there
        const int id = m_nextId++;
        m_subscribers.emplace(id, Subscriber{due, interval, std::move(onTick)});
        rearm();
        return id;
    }

    void remove(int id)
    {
        m_subscribers.erase(id);
        if (!m_firing)
            rearm();
    }

private:
    struct Subscriber {
        qint64 due;
        qint64 interval;
        std::function<void()> onTick;
    };

    void fire()
    {
        const auto keep = shared_from_this(); // a tick may drop the last ticker
        const qint64 now = m_clock.monotonicMs();
        // Everything due, in due order and then in the order the tickers started.
        std::vector<std::pair<qint64, int>> due;
        for (const auto &[id, s] : m_subscribers)
            if (s.due <= now)
                due.emplace_back(s.due, id);
        std::sort(due.begin(), due.end());
        m_firing = true;
        for (const auto &[when, id] : due) {
            auto it = m_subscribers.find(id);
            if (it == m_subscribers.end() || it->second.due != when)
                continue; // stopped, or started again, by an earlier tick
            Subscriber &s = it->second;
            s.due += s.interval;
            if (s.due <= now) // fell behind (a busy main thread): the next grid point ahead
                s.due += (now - s.due) / s.interval * s.interval + s.interval;
            auto onTick = s.onTick; // the tick may stop its own ticker
            onTick();
        }
        m_firing = false;
        rearm();
    }

    void rearm()
    {
        if (m_subscribers.empty()) {
            m_timer.stop();
            m_armedFor = -1;
            return;
        }
        qint64 next = m_subscribers.begin()->second.due;
        for (const auto &[id, s] : m_subscribers)
            next = std::min(next, s.due);
        if (next == m_armedFor && m_timer.isActive())
            return;
        m_armedFor = next;
        const qint64 delay = std::max<qint64>(0, next - m_clock.monotonicMs());
        m_timer.startOnce(int(delay), [this] {
            m_armedFor = -1;
            fire();
        });
    }

    platform::Clock &m_clock;
    platform::Timer m_timer;
    std::map<int, Subscriber> m_subscribers;
    int m_nextId = 1;
    qint64 m_armedFor = -1;
    bool m_firing = false;
};

} // namespace sv::audio::detail

namespace sv::audio {

Ticker::Ticker() = default;

Ticker::~Ticker() { stop(); }

void Ticker::start(int intervalMs, std::function<void()> onTick)
{
    stop();
    m_hub = detail::TickHub::forCurrentClock();
    m_id = m_hub->add(intervalMs, std::move(onTick));
}

void Ticker::stop()
{
    if (m_hub && m_id)
        m_hub->remove(m_id);
    m_id = 0;
    m_hub.reset();
}

} // namespace sv::audio
