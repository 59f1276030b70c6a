// The players' shared main-thread tick: every ticker on one timer of the clock, each on the grid of its
// interval, so that tickers whose grids meet tick in the same wake-up.
#include "ManualClock.h"

#include "audio/engine/Ticker.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sv::audio;
using sv::test::ScopedManualClock;

TEST(Ticker, TickersShareOneTimerAndTickOnTheGridOfTheirInterval)
{
    ScopedManualClock clock;
    auto now = [&] { return clock.clock.monotonicMs(); };
    std::vector<std::pair<char, qint64>> ticks;
    clock.clock.advance(30); // off the grid
    Ticker fast, slow;
    fast.start(50, [&] { ticks.emplace_back('f', now()); }); // first on the grid at least 25 ms away
    clock.clock.advance(470);
    slow.start(1000, [&] { ticks.emplace_back('s', now()); });
    EXPECT_EQ(clock.clock.pendingTimers(), 1); // one timer for both
    clock.clock.advance(600);

    std::vector<std::pair<char, qint64>> expected;
    for (qint64 t = 100; t <= 1100; t += 50) {
        expected.emplace_back('f', t);
        if (t == 1000)
            expected.emplace_back('s', t); // in the same wake-up, in the order they started
    }
    EXPECT_EQ(ticks, expected);

    // A ticker stopped from its own tick ticks no more; the last one stopped leaves no timer armed.
    int own = 0;
    Ticker self;
    self.start(100, [&] {
        if (++own == 3)
            self.stop();
    });
    fast.stop();
    EXPECT_FALSE(fast.isActive());
    clock.clock.advance(1000);
    EXPECT_EQ(own, 3);
    EXPECT_FALSE(self.isActive());
    slow.stop();
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}
