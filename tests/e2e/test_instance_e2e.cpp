// One running instance on the session bus: launches at the same moment, a running instance that does not
// answer, and bus calls of any size.

#include "E2eHarness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

TEST_F(InstanceE2e, LaunchesAtTheSameMomentAllHandOverToTheOneStartingAndItActsOnEachOnceReady)
{
    // The tray host holds its calls: whichever launch gets the name is kept in the middle of its start,
    // long past the time a launch waits for its answer.
    HeldBusService trayHost(harness.bus().address(), QStringLiteral("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(trayHost.isRunning());

    // Each comes from the browser with a sign-in redirect.
    constexpr int kLaunches = 4;
    std::vector<ChildProcess *> launches;
    for (int i = 0; i < kLaunches; ++i)
        launches.push_back(&harness.launch({QStringLiteral("tidewood://auth?code=c%1&state=s%1").arg(i)}));

    // All but one hand over and end with success while that one is still starting.
    const auto running = [&] { return std::count_if(launches.begin(), launches.end(), [](ChildProcess *l) { return l->isRunning(); }); };
    const auto diagnoseAll = [&] {
        std::string all;
        for (ChildProcess *l : launches)
            all += diagnostics(*l) + "\n----\n";
        return all;
    };
    ASSERT_TRUE(waitFor([&] { return running() <= 1; }, 30000)) << diagnoseAll();
    ASSERT_EQ(running(), 1) << diagnoseAll();
    ChildProcess *instance = nullptr;
    for (ChildProcess *l : launches) {
        if (l->isRunning()) {
            instance = l;
            continue;
        }
        EXPECT_EQ(l->exitCode(), 0) << diagnostics(*l);
        EXPECT_TRUE(l->errorOutput().contains("handed over to it")) << diagnostics(*l);
    }
    ASSERT_NE(instance, nullptr);

    // Once it is ready, every redirect reaches its sign-in: its own and the three handed over (no
    // sign-in waits for them, so each is set aside).
    trayHost.release();
    ASSERT_TRUE(harness.waitForWindow(instance->pid(), 30000)) << diagnostics(*instance);
    EXPECT_TRUE(waitFor([&] { return instance->errorOutput().count("A sign-in redirect was ignored") == kLaunches; }, 10000))
        << diagnostics(*instance);
    EXPECT_TRUE(instance->isRunning());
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

TEST_F(InstanceE2e, ALargeHandOverCostsItsReadingOnlyAndTheBusGoesOnAnswering)
{
    ChildProcess &app = harness.launch();
    ASSERT_TRUE(harness.waitForWindow(app.pid())) << diagnostics(app);
    ASSERT_TRUE(waitFor([&] { return playbackStatus().isValid(); }, 20000)) << diagnostics(app);
    const auto peakMemory = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(app.pid()));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').constFirst().toLongLong() * 1024;
        }
        return qint64(-1);
    };
    const qint64 peakBefore = peakMemory();

    // An activation whose platform data holds about 60 MB of small entries (an array may not pass 64 MiB):
    // the application reads it
    // but never unpacks what it does not use.
    QDBusConnection caller = QDBusConnection::connectToBus(harness.bus().address(), QStringLiteral("e2e-large-caller"));
    ASSERT_TRUE(caller.isConnected());
    QVariantMap platformData;
    for (int i = 0; i < 1500000; ++i)
        platformData.insert(QStringLiteral("desktop-startup-%1").arg(i), QVariant::fromValue(QDBusVariant(i)));
    QDBusMessage activate = QDBusMessage::createMethodCall(kName, QStringLiteral("/io/sonvale/Sonvale"),
                                                           QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate << platformData;
    platformData.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    const QDBusMessage answer = caller.call(activate, QDBus::Block, 60000);
    const qint64 answeredMs = elapsed.elapsed();
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-large-caller"));
    EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorName().toStdString() << " " << answer.errorMessage().toStdString();
    // MPRIS answers at once after it.
    elapsed.restart();
    EXPECT_TRUE(playbackStatus().isValid()) << diagnostics(app);
    const qint64 nextMs = elapsed.elapsed();
    const qint64 peakAfter = peakMemory();
    std::printf("large activation answered in %lld ms, the next call in %lld ms; peak memory %lld -> %lld MB\n",
                answeredMs, nextMs, peakBefore >> 20, peakAfter >> 20);
    // What reading it costs (the message, and the client library's buffer it was read into), no more.
    // Under AddressSanitizer freed memory is held back from reuse, and the peak says nothing.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakAfter - peakBefore, qint64(250) << 20);
#endif
    EXPECT_TRUE(app.isRunning());
}
