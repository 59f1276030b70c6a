// One running instance on the session bus: launches at the same moment.

#include "E2eHarness.h"

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

class InstanceE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString(); }

    std::string diagnostics(ChildProcess &app) { return QByteArray(app.output() + app.errorOutput()).toStdString(); }

    E2eHarness harness;
};

} // namespace

TEST_F(InstanceE2e, TwoLaunchesAtTheSameMomentLeaveOneInstance)
{
    ChildProcess &first = harness.launch();
    ChildProcess &second = harness.launch();

    // One of them hands over to the other and ends; the other goes on with its window.
    ASSERT_TRUE(waitFor([&] { return !first.isRunning() || !second.isRunning(); }, 30000))
        << diagnostics(first) << "\n----\n" << diagnostics(second);
    ChildProcess &ended = first.isRunning() ? second : first;
    ChildProcess &running = first.isRunning() ? first : second;
    ASSERT_TRUE(ended.waitForExit(5000));
    EXPECT_EQ(ended.exitCode(), 0) << diagnostics(ended);
    EXPECT_TRUE(ended.errorOutput().contains("already running")) << diagnostics(ended);
    EXPECT_TRUE(harness.waitForWindow(running.pid())) << diagnostics(running);
    EXPECT_TRUE(running.isRunning());
    EXPECT_FALSE(running.errorOutput().contains("already running")) << diagnostics(running);
    EXPECT_FALSE(harness.waitForWindow(ended.pid(), 0));
}
