#pragma once

#include <functional>
#include <memory>

namespace sv::audio {

namespace detail {
class TickHub;
}

// A repeating main-thread timer of the audio players (fade steps, progress ticks). Every ticker of the
// process shares one platform::Timer on the current clock, and each one ticks on the grid of its own
// interval (the multiples of it on the clock's monotonic time), so tickers whose grids meet (50 ms,
// 100 ms, 1 s) tick in the same wake-up of the main thread. The first tick comes on the first grid
// point at least half an interval away; the next ones one interval apart.
class Ticker {
public:
    Ticker();
    ~Ticker();
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    void start(int intervalMs, std::function<void()> onTick);
    void stop();
    bool isActive() const { return m_id != 0; }

private:
    std::shared_ptr<detail::TickHub> m_hub;
    int m_id = 0;
};

} // namespace sv::audio
