/*
 * Drives timers, coroutine sleeps, notification posts and deferred coroutine starts, partly on a
 * manual clock and partly on the real event loop. While a ScopedManualClock is in place the test
 * moves time itself with advance(), so due times can be checked to the millisecond. The other
 * tests turn the event loop through waitUntil until the expected effect shows.
 */
#include "ManualClock.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace sv;

TEST(ManualClock, TimersFireInDueOrderAndCanBeCancelled)
{
    test::ScopedManualClock scoped;
    QStringList fired;
    platform::Timer a, b, repeating, cancelled;
    a.startOnce(300, [&] { fired << QStringLiteral("a@%1").arg(scoped.clock.monotonicMs()); });
    b.startOnce(100, [&] { fired << QStringLiteral("b@%1").arg(scoped.clock.monotonicMs()); });
    repeating.start(250, [&] { fired << QStringLiteral("r@%1").arg(scoped.clock.monotonicMs()); });
    cancelled.startOnce(50, [&] { fired << QStringLiteral("never"); });
    cancelled.stop();
    // One step of 600 ms covers b at 100, the repeats at 250 and 500, and a at 300; the next
    // repeat would be due at 750. Inside a callback the clock reads that timer's due time, not
    // 600.
    scoped.clock.advance(600);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("b@100"), QStringLiteral("r@250"), QStringLiteral("a@300"),
                                  QStringLiteral("r@500")}));
    EXPECT_FALSE(a.isActive());
    EXPECT_TRUE(repeating.isActive());
}

TEST(ManualClock, ATimerDestroyedFromItsOwnTimeoutIsSafe)
{
    test::ScopedManualClock scoped;
    auto timer = std::make_unique<platform::Timer>();
    int count = 0;
    timer->startOnce(10, [&] {
        ++count;
        // Destroys the Timer while its own callback is still on the stack, so nothing after this
        // may rely on it.
        timer.reset();
    });
    scoped.clock.advance(20);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(timer, nullptr);
}

TEST(Clock, SleepResumesACoroutineOnTheManualClock)
{
    test::ScopedManualClock scoped;
    bool done = false;
    QObject context;
    platform::spawn([&]() -> QCoro::Task<> {
        co_await platform::sleepFor(2000);
        done = true;
    });
    // One millisecond short of 2000 must leave the coroutine suspended.
    scoped.clock.advance(1999);
    EXPECT_FALSE(done);
    scoped.clock.advance(1);
    EXPECT_TRUE(done);
}

TEST(Clock, SystemTimersAndSleepsRunOnTheEventLoop)
{
    bool done = false;
    platform::spawn([&]() -> QCoro::Task<> {
        co_await platform::sleepFor(5);
        done = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 2000));
}

TEST(NotificationCenter, PostsFromAnyThreadReachObserversOnTheMainThread)
{
    auto &center = platform::NotificationCenter::defaultCenter();
    QObject context;
    QList<QThread *> threads;
    int other = 0;
    center.observe(QStringLiteral("refresh sonvale"), &context, [&](const QVariantMap &) { threads << QThread::currentThread(); });
    center.observe(QStringLiteral("other"), &context, [&](const QVariantMap &) { ++other; });

    center.post(QStringLiteral("refresh sonvale"));
    EXPECT_EQ(threads.size(), 1); // synchronous on the main thread

    std::unique_ptr<QThread> worker(QThread::create([&] { center.post(QStringLiteral("refresh sonvale")); }));
    worker->start();
    // wait() blocks the main thread without running its event loop, so the worker's post is
    // delivered only once waitUntil turns the loop.
    worker->wait();
    EXPECT_TRUE(test::waitUntil([&] { return threads.size() == 2; }));
    EXPECT_EQ(threads.at(1), QThread::currentThread());
    EXPECT_EQ(other, 0);
}

TEST(MainThread, SpawnLaterStartsOnALaterTurnAndKeepsCapturesAlive)
{
    QObject context;
    QStringList order;
    auto shared = std::make_shared<QString>(QStringLiteral("captured"));
    // The coroutine reads shared through the closure after its sleep, so the closure has to
    // outlive the suspension; the reset below drops only the test's own reference.
    platform::spawnLater(&context, [&order, shared]() -> QCoro::Task<> {
        order << QStringLiteral("started");
        co_await platform::sleepFor(1);
        order << *shared;
    });
    shared.reset();
    order << QStringLiteral("returned");
    EXPECT_TRUE(test::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("returned"), QStringLiteral("started"), QStringLiteral("captured")}));
}
