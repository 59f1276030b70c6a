// The countdown: start, replace, pause (held, it does not fire), resume (fires at the moved end),
// abort, and the seconds left for the display; all on the main thread and the manual clock.
#include "PlaybackTestUtil.h"

#include "playback/TaskManager.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;

namespace {

class CountdownTest : public ::testing::Test {
protected:
    void advanceTo(qint64 ms) { clock.clock.advance(ms - clock.clock.monotonicMs()); }
    QDateTime at(qint64 ms) const { return start.addMSecs(ms); }

    ScopedManualClock clock;
    QDateTime start = clock.clock.now();
    TaskManager tasks;
    int fired = 0;
    Qt::HANDLE firedOn = nullptr;
};

} // namespace

TEST_F(CountdownTest, RunsOnceAtTheEndOnTheMainThreadAndClearsItsFields)
{
    LogCapture log;
    tasks.start(600, [&] {
        ++fired;
        firedOn = QThread::currentThreadId();
    });
    EXPECT_EQ(tasks.taskEnds(), at(600'000));
    EXPECT_DOUBLE_EQ(*tasks.secondsLeft(), 600.0);
    advanceTo(599'900);
    EXPECT_EQ(fired, 0);
    advanceTo(600'000);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, QThread::currentThreadId());
    EXPECT_FALSE(tasks.taskEnds());
    EXPECT_FALSE(tasks.pausedDate());
    EXPECT_FALSE(tasks.hasCurrentTask());
    advanceTo(1'300'000);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Starting countdown task...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Time has passed, executing task.")));
}

TEST_F(CountdownTest, ANewStartReplacesTheRunningCountdown)
{
    LogCapture log;
    int first = 0;
    tasks.start(60, [&] { ++first; });
    tasks.start(120, [&] { ++fired; });
    advanceTo(130'000);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(fired, 1);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("Task will be aborted...")).size(), 1);
}

TEST_F(CountdownTest, APausedCountdownDoesNotFireAndResumeFiresAtTheMovedEnd)
{
    tasks.start(600, [&] { ++fired; });
    advanceTo(120'000);
    tasks.setPausedDate(clock.clock.now()); // 12:02 of a 12:00 to 12:10 countdown
    advanceTo(700'000);                     // past the first end while paused
    EXPECT_EQ(fired, 0);
    EXPECT_DOUBLE_EQ(*tasks.secondsLeft(), 480.0); // the display stands still while paused

    tasks.resume(); // 580 s after the mark
    EXPECT_FALSE(tasks.pausedDate());
    EXPECT_EQ(tasks.taskEnds(), at(600'000 + 580'000)); // moved by the 580 s paused
    advanceTo(1'179'900);
    EXPECT_EQ(fired, 0);
    advanceTo(1'180'000);
    EXPECT_EQ(fired, 1);

    // Resume without a mark does nothing.
    tasks.start(10, [&] { ++fired; });
    tasks.resume();
    EXPECT_EQ(tasks.taskEnds(), at(1'190'000));
}

TEST_F(CountdownTest, AbortCancelsAndASecondAbortHasNothingToAbort)
{
    LogCapture log;
    tasks.start(60, [&] { ++fired; });
    tasks.setPausedDate(clock.clock.now());
    tasks.abort();
    EXPECT_FALSE(tasks.taskEnds());
    EXPECT_TRUE(tasks.pausedDate()); // the mark is left as it was
    tasks.abort();
    advanceTo(120'000);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Task will be aborted...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Nothing to abort.")));

    // A new countdown is not held by the old mark.
    tasks.start(30, [&] { ++fired; });
    advanceTo(150'000);
    EXPECT_EQ(fired, 1);
}
