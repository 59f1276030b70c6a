#include "ManualClock.h"
#include "TestSupport.h"
#include "playback/ActionQueue.h"
#include "core/DebounceManager.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace sv;

class ActionQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue.clear();
        for (const auto &name : {NotificationName::showOnboardingAction, NotificationName::showMainPlayerAndPlayAction,
                                 NotificationName::showTooltipAction})
            platform::NotificationCenter::defaultCenter().observe(name, &context, [this, name](const QVariantMap &) { posted << name; });
    }
    SVActionQueueService queue;
    QObject context;
    QStringList posted;
    test::LogCapture log;
};

TEST_F(ActionQueueTest, DuplicateIdsAreDroppedEvenWhileCurrent)
{
    queue.add(std::make_shared<ShowTooltipAction>());
    queue.add(std::make_shared<ShowTooltipAction>());
    EXPECT_EQ(queue.actionsQueue().size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("ActionChainManager: 👻 Action with id: showTooltip added.")), 1);

    queue.executeNext();
    ASSERT_TRUE(queue.currentAction());
    queue.add(std::make_shared<ShowTooltipAction>());
    EXPECT_EQ(queue.actionsQueue().size(), 1);
    queue.remove(QStringLiteral("showTooltip"));
    queue.add(std::make_shared<ShowTooltipAction>());
    EXPECT_EQ(queue.actionsQueue().size(), 1);
}

TEST_F(ActionQueueTest, DrainsInOrderOneActionAtATime)
{
    queue.add(std::make_shared<ShowOnboardingAction>());
    queue.add(std::make_shared<ShowMainPlayerAndPlayAction>());
    queue.add(std::make_shared<ShowTooltipAction>());
    for (const QString &id : {QStringLiteral("showOnboarding"), QStringLiteral("showMainPlayerAndPlay"), QStringLiteral("showTooltip")}) {
        queue.executeNext();
        EXPECT_EQ(queue.currentAction()->id(), id);
        queue.remove(id);
        EXPECT_FALSE(queue.currentAction());
    }
    EXPECT_EQ(posted, (QStringList{NotificationName::showOnboardingAction, NotificationName::showMainPlayerAndPlayAction,
                                   NotificationName::showTooltipAction}));
    queue.executeNext();
    EXPECT_TRUE(log.contains(QStringLiteral("All actions completed.")));
    EXPECT_FALSE(queue.currentAction());
}

TEST_F(ActionQueueTest, RemoveClearsCurrentOnlyForAQueuedId)
{
    queue.add(std::make_shared<ShowOnboardingAction>());
    queue.add(std::make_shared<ShowTooltipAction>());
    queue.executeNext();
    queue.remove(QStringLiteral("notQueued"));
    EXPECT_TRUE(queue.currentAction());
    EXPECT_EQ(queue.actionsQueue().size(), 2);

    queue.remove(QStringLiteral("showTooltip"));
    EXPECT_FALSE(queue.currentAction());
    ASSERT_EQ(queue.actionsQueue().size(), 1);
    EXPECT_EQ(queue.actionsQueue().first()->id(), QStringLiteral("showOnboarding"));
}

TEST(DebounceManager, ABurstRunsOnlyTheLastActionOnceTheIntervalHasPassed)
{
    test::ScopedManualClock scoped;
    DebounceManager debounce(2.0);
    QStringList ran;
    debounce.debounce([&] { ran << QStringLiteral("first"); });
    scoped.clock.advance(1500);
    debounce.debounce([&] { ran << QStringLiteral("second"); });
    scoped.clock.advance(1999);
    EXPECT_TRUE(ran.isEmpty());
    scoped.clock.advance(1);
    EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
    scoped.clock.advance(10000);
    EXPECT_EQ(ran.size(), 1);
}

TEST(DebounceManager, APendingActionStillRunsAfterItsManagerIsGone)
{
    test::ScopedManualClock scoped;
    int ran = 0;
    {
        DebounceManager debounce(0.3);
        debounce.debounce([&] { ++ran; });
    }
    scoped.clock.advance(300);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(scoped.clock.pendingTimers(), 0);
}
