// Forced buffering: readiness pauses the silent player, the 10 s time-out ends the wait (and pauses a
// player still loading), an item ready from the start is not started, each waiter resumes once.
#include "PlayerTestUtil.h"

#include "audio/players/PlayerBufferManager.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace sv::audio;
using namespace sv::test;

namespace {

// Accepts connections and never answers: a remote item that never loads.
class SilentServer {
public:
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (auto *s = server.nextPendingConnection())
                held.push_back(s);
        });
    }
    QString url(const char *name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()) + QLatin1String(name);
    }
    QTcpServer server;
    std::vector<QTcpSocket *> held;
};

class BufferingTest : public ::testing::Test {
protected:
    void SetUp() override { MediaPolicy::addAllowedFolder(QStringLiteral(SV_PLAYER_FIXTURES)); }
    void TearDown() override { MediaPolicy::clearAllowedFolders(); }
    std::unique_ptr<Engine> engine = Engine::createOffline(48000);
};

} // namespace

TEST_F(BufferingTest, ReadinessPausesTheSilentPlayerAndCompletesOnce)
{
    ScopedManualClock clock;
    StdoutCapture out;
    StreamPlayer player(*engine);
    player.replaceCurrentItem(playerFixture("tone400.mp3"));
    PlayerBufferManager manager;
    int completions = 0;
    manager.startBuffering(&player, [&] { ++completions; });
    EXPECT_EQ(player.volume(), 0.0f);
    EXPECT_NE(player.rate(), 0.0f); // started so that it loads
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 10000));
    EXPECT_EQ(player.rate(), 0.0f);
    clock.clock.advance(PlayerBufferManager::kTimeoutMs);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(out.lines(), (QStringList{QStringLiteral("Buffer started"), QStringLiteral("Buffer done"),
                                        QStringLiteral("player paused PlayerBufferManager"),
                                        QStringLiteral("\"player status is ready to play\"")}));
}

TEST_F(BufferingTest, AnItemReadyAlreadyIsNotStarted)
{
    ScopedManualClock clock;
    StreamPlayer player(*engine);
    player.replaceCurrentItem(playerFixture("tone400.mp3"));
    ASSERT_TRUE(waitUntil([&] { return player.status() == ItemStatus::readyToPlay; }, 10000));
    StdoutCapture out;
    PlayerBufferManager manager;
    bool done = false;
    runTask([&]() -> QCoro::Task<> {
        co_await manager.forceBuffer(&player);
        done = true;
    }());
    EXPECT_TRUE(done);
    EXPECT_EQ(player.rate(), 0.0f); // prepared, silent and paused until it is played
    EXPECT_FALSE(manager.isObserving());
    waitForDecoders({&player});
    EXPECT_EQ(rmsLeft(renderFrames(*engine, 4800)), 0.0);
    EXPECT_EQ(out.lines(), (QStringList{QStringLiteral("Buffer started"), QStringLiteral("Buffer done"),
                                        QStringLiteral("player paused PlayerBufferManager")}));
}

TEST_F(BufferingTest, TheTimeOutEndsTheWait)
{
    ScopedManualClock clock;
    SilentServer server;
    struct Case {
        const char *name;
        bool withPlayer;
    };
    for (const Case c : {Case{"a remote item that never loads", true}, Case{"no player at all", false}}) {
        StdoutCapture out;
        StreamPlayer player(*engine);
        if (c.withPlayer)
            player.replaceCurrentItem(server.url("never.mp3"));
        PlayerBufferManager manager;
        bool done = false;
        // The coroutine outlives this statement, so it takes what it uses as parameters: a lambda's
        // captures die with the lambda object at the end of the statement.
        auto task = [](PlayerBufferManager &buffering, StreamPlayer *target, bool &finished) -> QCoro::Task<> {
            co_await buffering.forceBuffer(target);
            finished = true;
        }(manager, c.withPlayer ? &player : nullptr, done);
        clock.clock.advance(PlayerBufferManager::kTimeoutMs - 1);
        EXPECT_FALSE(done) << c.name;
        clock.clock.advance(1);
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(player.rate(), 0.0f) << c.name; // not left running silently
        EXPECT_FALSE(manager.isObserving()) << c.name;
        EXPECT_EQ(out.lines(), (QStringList{QStringLiteral("Buffer started"), QStringLiteral("Buffer done completion")}))
            << c.name;
    }
}

TEST_F(BufferingTest, TwoBufferingsInARowResumeEachCallerOnce)
{
    ScopedManualClock clock;
    SilentServer server;
    StreamPlayer first(*engine), second(*engine);
    first.replaceCurrentItem(server.url("a.mp3"));
    second.replaceCurrentItem(playerFixture("tone400.mp3"));
    PlayerBufferManager manager;
    int a = 0, b = 0;
    manager.startBuffering(&first, [&] { ++a; });
    clock.clock.advance(3000);
    manager.startBuffering(&second, [&] { ++b; });
    ASSERT_TRUE(waitUntil([&] { return b > 0; }, 10000));
    EXPECT_EQ(a, 0);
    clock.clock.advance(7000); // the first one's own time-out
    EXPECT_EQ(a, 1);
    clock.clock.advance(20000);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}
