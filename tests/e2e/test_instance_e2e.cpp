// One running instance on the session bus: launches at the same moment, a running instance that does not
// answer, and bus calls of any size.

#include "E2eHarness.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

const QString kName = QStringLiteral("io.sonvale.Sonvale");
const QString kMpris = QStringLiteral("org.mpris.MediaPlayer2.sonvale");

class InstanceE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString(); }

    std::string diagnostics(ChildProcess &app) { return QByteArray(app.output() + app.errorOutput()).toStdString(); }

    // MPRIS's playback state, as a desktop panel reads it; invalid when the program does not answer.
    QVariant playbackStatus()
    {
        return harness.mediaPlayerProperty(QStringLiteral("PlaybackStatus"));
    }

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

TEST_F(InstanceE2e, ALaunchWhoseRunningInstanceDoesNotAnswerSaysSoAndEnds)
{
    // The name is held by an instance that takes calls and answers none (one hung, say).
    HeldBusService hung(harness.bus().address(), kName);
    ASSERT_TRUE(hung.isRunning());

    ChildProcess &app = harness.launch({QStringLiteral("--action=reopen")});
    ASSERT_TRUE(app.waitForExit(30000)) << diagnostics(app);
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_TRUE(app.errorOutput().contains("already running but does not answer")) << diagnostics(app);
    EXPECT_EQ(hung.heldCalls(), 1);
    // It did not become a second instance.
    EXPECT_FALSE(app.errorOutput().contains("Settings loaded")) << diagnostics(app);
    EXPECT_FALSE(harness.busNames().contains(kMpris));
}

TEST_F(InstanceE2e, HugeCallsLeaveTheBusAnswering)
{
    ChildProcess &app = harness.launch();
    ASSERT_TRUE(harness.waitForWindow(app.pid())) << diagnostics(app);
    ASSERT_TRUE(waitFor([&] { return playbackStatus().isValid(); }, 20000)) << diagnostics(app);

    // Any local process may call the sign-in hand-over and the launcher's actions; these carry about
    // 96 MB each (the protocol takes up to 128 MiB).
    {
        QDBusConnection caller = QDBusConnection::connectToBus(harness.bus().address(), QStringLiteral("e2e-huge-caller"));
        ASSERT_TRUE(caller.isConnected());
        const QString huge(96 * 1024 * 1024, QLatin1Char('a'));
        QDBusMessage openUrl = QDBusMessage::createMethodCall(kName, QStringLiteral("/io/sonvale/Sonvale/SignIn"),
                                                              QStringLiteral("io.sonvale.Sonvale.SignIn"), QStringLiteral("OpenUrl"));
        openUrl << huge;
        ASSERT_TRUE(caller.send(openUrl));
        QDBusMessage action = QDBusMessage::createMethodCall(kName, QStringLiteral("/io/sonvale/Sonvale"),
                                                             QStringLiteral("org.freedesktop.Application"),
                                                             QStringLiteral("ActivateAction"));
        action << huge << QVariantList() << QVariantMap();
        ASSERT_TRUE(caller.send(action));
        // Both are on the bus before the connection goes.
        QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        const QDBusMessage pong = caller.call(ping, QDBus::Block, 60000);
        EXPECT_EQ(pong.type(), QDBusMessage::ReplyMessage) << pong.errorName().toStdString() << pong.errorMessage().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-huge-caller"));

    // MPRIS answers again once the program has read and dropped them,
    EXPECT_TRUE(waitFor([&] { return playbackStatus().isValid(); }, 60000)) << diagnostics(app);
    // the sign-in hand-over takes calls,
    QDBusConnection bus = QDBusConnection::connectToBus(harness.bus().address(), QStringLiteral("e2e-small-caller"));
    QDBusMessage small = QDBusMessage::createMethodCall(kName, QStringLiteral("/io/sonvale/Sonvale/SignIn"),
                                                        QStringLiteral("io.sonvale.Sonvale.SignIn"), QStringLiteral("OpenUrl"));
    small << QStringLiteral("file:///etc/passwd");
    EXPECT_EQ(bus.call(small, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    // and a launcher action from a later launch reaches it.
    ChildProcess &reopen = harness.launch({QStringLiteral("--action=reopen")});
    ASSERT_TRUE(reopen.waitForExit(20000)) << diagnostics(reopen);
    EXPECT_EQ(reopen.exitCode(), 0) << diagnostics(reopen);
    EXPECT_TRUE(app.isRunning()) << diagnostics(app);
}
