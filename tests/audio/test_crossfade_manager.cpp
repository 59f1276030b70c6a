// Stepped fades on the manual clock: step counts and timing, the values of each side, clamping,
// cancellation by a newer operation, and release of the manager while a fade runs.
#include "ManualClock.h"

#include "audio/players/CrossfadeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace sv::audio;
using sv::test::ScopedManualClock;

namespace {

struct Recorder {
    std::vector<std::pair<char, float>> values; // 'm' main, 'q' queue, in delivery order
    int completions = 0;
    void attach(CrossfadeManager &m)
    {
        m.onChangeMainVolume = [this](float v) { values.emplace_back('m', v); };
        m.onChangeQueueVolume = [this](float v) { values.emplace_back('q', v); };
    }
    std::vector<float> side(char which) const
    {
        std::vector<float> out;
        for (auto &[s, v] : values)
            if (s == which)
                out.push_back(v);
        return out;
    }
};

} // namespace

TEST(CrossfadeManager, CrossfadeOfTenSecondsAtTwentyStepsTakes201PairsOf50Ms)
{
    ScopedManualClock clock;
    CrossfadeManager manager(10.0f, 20);
    Recorder r;
    r.attach(manager);
    manager.crossfade(10, 1.0f, [&] { ++r.completions; });
    clock.clock.advance(49);
    EXPECT_TRUE(r.values.empty());
    clock.clock.advance(1);
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0], std::make_pair('m', 1.0f));
    EXPECT_EQ(r.values[1], std::make_pair('q', 0.0f));

    clock.clock.advance(200 * 50 - 1);
    EXPECT_EQ(r.completions, 0);
    clock.clock.advance(1);
    EXPECT_EQ(r.completions, 1);
    ASSERT_EQ(r.values.size(), 402u);
    for (std::size_t i = 0; i < r.values.size(); i += 2) { // main before queue in every pair
        EXPECT_EQ(r.values[i].first, 'm');
        EXPECT_EQ(r.values[i + 1].first, 'q');
    }
    const auto main = r.side('m'), queue = r.side('q');
    for (std::size_t i = 0; i <= 200; ++i) {
        EXPECT_NEAR(queue[i], i / 200.0, 1e-6) << i;
        EXPECT_NEAR(main[i], 1.0 - i / 200.0, 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(main.back(), 0.0f);
    EXPECT_FLOAT_EQ(queue.back(), 1.0f);
    EXPECT_FALSE(manager.isRunning());
    clock.clock.advance(1000);
    EXPECT_EQ(r.completions, 1);
}

TEST(CrossfadeManager, StepCountsAndValuesPerOperation)
{
    struct Case {
        const char *name;
        std::int64_t fps;
        std::function<void(CrossfadeManager &, std::function<void()>)> start;
        std::size_t steps;
        std::optional<float> firstMain, lastMain, firstQueue, lastQueue;
    };
    const std::vector<Case> cases = {
        {"crossfade above 1 clamps the queue side; main is target minus it", 20,
         [](auto &m, auto done) { m.crossfade(1, 1.2f, done); }, 21, 1.0f, 0.2f, 0.0f, 1.0f},
        {"crossfade with fps 0 counts as 1", 0, [](auto &m, auto done) { m.crossfade(3, 1.0f, done); }, 4, 1.0f,
         0.0f, 0.0f, 1.0f},
        {"fade-in of a player: 2.0 s at 20 steps, main only", 20,
         [](auto &m, auto done) { m.fade(0.0f, std::nullopt, 2.0f, 0.7f, 0.7f, done); }, 41, 0.0f, 0.7f,
         std::nullopt, std::nullopt},
        {"fade of 2.9 s is cut to 2 whole seconds", 10,
         [](auto &m, auto done) { m.fade(1.0f, 0.0f, 2.9f, 0.0f, 0.5f, done); }, 21, 1.0f, 0.0f, 0.0f, 0.5f},
        {"fade over seconds, queue only", 10,
         [](auto &m, auto done) { m.fadeOverSeconds(4, std::nullopt, 0.8f, 0.0f, 0.0f, done); }, 41, std::nullopt,
         std::nullopt, 0.8f, 0.0f},
        {"no steps: one step of the targets", 10,
         [](auto &m, auto done) { m.fadeOverSeconds(0, 0.6f, 0.2f, 0.0f, 1.0f, done); }, 1, 0.0f, 0.0f, 1.0f, 1.0f},
        {"start values out of range are clamped", 10,
         [](auto &m, auto done) { m.fade(1.5f, -0.5f, 1.0f, 1.5f, -0.5f, done); }, 11, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        ScopedManualClock clock;
        CrossfadeManager manager(1.0f, c.fps);
        Recorder r;
        r.attach(manager);
        c.start(manager, [&] { ++r.completions; });
        clock.clock.advance(60000);
        EXPECT_EQ(r.completions, 1) << c.name;
        const auto main = r.side('m'), queue = r.side('q');
        EXPECT_EQ(main.size(), c.firstMain ? c.steps : 0u) << c.name;
        EXPECT_EQ(queue.size(), c.firstQueue ? c.steps : 0u) << c.name;
        if (c.firstMain && !main.empty()) {
            EXPECT_NEAR(main.front(), *c.firstMain, 1e-6) << c.name;
            EXPECT_NEAR(main.back(), *c.lastMain, 1e-6) << c.name;
        }
        if (c.firstQueue && !queue.empty()) {
            EXPECT_NEAR(queue.front(), *c.firstQueue, 1e-6) << c.name;
            EXPECT_NEAR(queue.back(), *c.lastQueue, 1e-6) << c.name;
        }
        for (auto &[s, v] : r.values)
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << c.name;
    }
}

TEST(CrossfadeManager, FadeWithoutSidesStillTakesItsTime)
{
    ScopedManualClock clock;
    CrossfadeManager manager(1.0f, 10);
    Recorder r;
    r.attach(manager);
    manager.fade(std::nullopt, std::nullopt, 1.0f, 1.0f, 1.0f, [&] { ++r.completions; });
    clock.clock.advance(1099);
    EXPECT_EQ(r.completions, 0);
    clock.clock.advance(1);
    EXPECT_EQ(r.completions, 1);
    EXPECT_TRUE(r.values.empty());
}

TEST(CrossfadeManager, ANewOperationCancelsTheRunningOneWithoutItsCompletion)
{
    ScopedManualClock clock;
    CrossfadeManager manager(1.0f, 20);
    Recorder r;
    r.attach(manager);
    int first = 0, second = 0;
    manager.crossfade(10, 1.0f, [&] { ++first; });
    clock.clock.advance(500);
    const auto before = r.values.size();
    manager.fadeOverSeconds(1, 0.5f, std::nullopt, 0.0f, 0.0f, [&] { ++second; });
    clock.clock.advance(20000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(r.values.size(), before + 21); // only the new fade's main side
    EXPECT_EQ(r.values.back(), std::make_pair('m', 0.0f));
}

TEST(CrossfadeManager, ReleasingTheManager)
{
    ScopedManualClock clock;
    { // while it waits: no further values and no completion
        auto manager = std::make_unique<CrossfadeManager>(1.0f, 10);
        Recorder r;
        r.attach(*manager);
        manager->crossfade(1, 1.0f, [&] { ++r.completions; });
        clock.clock.advance(350);
        const auto seen = r.values.size();
        manager.reset();
        clock.clock.advance(5000);
        EXPECT_EQ(r.values.size(), seen);
        EXPECT_EQ(r.completions, 0);
    }
    { // from one of its own callbacks (between two steps): the rest is skipped, the completion runs
        auto manager = std::make_unique<CrossfadeManager>(1.0f, 10);
        int mains = 0, queues = 0, completions = 0;
        manager->onChangeMainVolume = [&](float) {
            if (++mains == 3)
                manager.reset();
        };
        manager->onChangeQueueVolume = [&](float) { ++queues; };
        manager->crossfade(1, 1.0f, [&] { ++completions; });
        clock.clock.advance(5000);
        EXPECT_EQ(mains, 3);
        EXPECT_EQ(queues, 2); // the third step's queue side finds the manager gone
        EXPECT_EQ(completions, 1);
    }
}

TEST(CrossfadeManager, EachOperationStepsFromItsOwnStartAndNothingWakesBetweenThem)
{
    ScopedManualClock clock;
    CrossfadeManager manager(1.0f, 20); // 50 ms steps
    Recorder r;
    r.attach(manager);
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
    for (const int offset : {1, 13, 24, 25, 26, 37, 49, 50}) {
        SCOPED_TRACE(offset);
        clock.clock.advance(offset);
        r.values.clear();
        r.completions = 0;
        manager.fadeOverSeconds(1, 1.0f, std::nullopt, 0.0f, 0.0f, [&] { ++r.completions; });
        EXPECT_EQ(clock.clock.pendingTimers(), 1);
        clock.clock.advance(49);
        EXPECT_TRUE(r.values.empty()) << "no step before one interval has passed";
        clock.clock.advance(1);
        ASSERT_EQ(r.values.size(), 1u) << "the first step one interval after the start";
        clock.clock.advance(49);
        EXPECT_EQ(r.values.size(), 1u);
        clock.clock.advance(1);
        EXPECT_EQ(r.values.size(), 2u) << "the next one interval later";
        clock.clock.advance(19 * 50);
        EXPECT_EQ(r.values.size(), 21u);
        EXPECT_EQ(r.completions, 1);
        EXPECT_FALSE(manager.isRunning());
        EXPECT_EQ(clock.clock.pendingTimers(), 0) << "no timer while no fade runs";
    }
    // A cancelled fade leaves no timer behind either.
    manager.crossfade(10, 1.0f, {});
    manager.cancel();
    EXPECT_EQ(clock.clock.pendingTimers(), 0);
}
