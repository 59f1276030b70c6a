// The crossfade stream player on an offline engine and the manual clock: the fade-in rises linearly in
// its steps, a crossfade moves both players in their steps, the incoming player starts silent, a pause
// fades out and stops, a pause during a crossfade does not end the stream, status checks of each item,
// a failed item is announced and reported.
#include "PlayerTestUtil.h"

#include "core/NotificationNames.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "platform/NotificationCenter.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace sv::audio;
using namespace sv::test;

namespace {

constexpr int kRate = 48000;
constexpr int kStepFrames = kRate / 20; // one step of the main track's fades (50 ms)

class CrossfadePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaPolicy::addAllowedFolder(QStringLiteral(SV_PLAYER_FIXTURES));
        full400 = fileToneLevel(playerFixture("tone400.mp3"), 400);
        full600 = fileToneLevel(playerFixture("tone600.mp3"), 600);
        ASSERT_GT(full400, 0.1);
        ASSERT_GT(full600, 0.1);
    }
    void TearDown() override { MediaPolicy::clearAllowedFolders(); }

    std::unique_ptr<CrossfadeMusicPlayer> mainPlayer()
    {
        return std::make_unique<CrossfadeMusicPlayer>(20, CrossfadeMusicPlayer::PlayerType::main, 10.0f, 25.0, *engine);
    }

    // Moves the clock one step and renders the sound of that step.
    std::vector<float> step(CrossfadeMusicPlayer &p, int ms = 50)
    {
        clock.clock.advance(ms);
        waitForDecoders({p.player(), p.crossfadePlayer().get()});
        return renderFrames(*engine, kRate * ms / 1000);
    }

    // The level of a tone in the second half of a step (after the engine's 10 ms smoothing).
    static double level(const std::vector<float> &s, double hz)
    {
        return toneAmplitude(s, hz, s.size() / 4, s.size() / 2);
    }

    void queueItem(CrossfadeMusicPlayer &p, const QString &location)
    {
        auto slot = p.crossfadePlayer();
        p.setupQueuePlayer(location, slot);
        p.setCrossfadePlayer(slot);
    }

    ScopedManualClock clock;
    std::unique_ptr<Engine> engine = Engine::createOffline(kRate);
    double full400 = 0, full600 = 0;
};

} // namespace

TEST_F(CrossfadePlayerTest, PlayFadesInLinearlyIn41StepsThenAPauseFadesOutAndStops)
{
    auto p = mainPlayer();
    std::vector<MusicPlayerState> states, uiStates;
    p->stateChanged = [&](MusicPlayerState s) { states.push_back(s); };
    p->stateChangedForUI = [&](MusicPlayerState s) { uiStates.push_back(s); };
    p->setVolume(0.8f);
    runTask(p->prepare(playerFixture("tone400.mp3"))); // a local file: no buffering
    EXPECT_EQ(p->state(), MusicPlayerState::stopped);
    ASSERT_NE(p->player(), nullptr);
    ASSERT_NE(p->crossfadePlayer(), nullptr);

    p->play();
    EXPECT_EQ(p->stateForUI(), MusicPlayerState::playing);
    EXPECT_EQ(p->state(), MusicPlayerState::stopped); // a moment later
    for (int i = 0; i <= 40; ++i) {
        const auto s = step(*p);
        EXPECT_NEAR(level(s, 400), full400 * 0.8 * i / 40.0, 0.003) << "step " << i;
    }
    EXPECT_EQ(p->state(), MusicPlayerState::playing);
    EXPECT_NEAR(level(step(*p), 400), full400 * 0.8, 0.003); // and stays there

    // Pause over 2 s: 41 steps down to silence, then both players stop.
    p->pause(2);
    EXPECT_EQ(p->stateForUI(), MusicPlayerState::paused);
    for (int i = 0; i <= 40; ++i) {
        const auto s = step(*p);
        EXPECT_NEAR(level(s, 400), full400 * 0.8 * (1.0 - i / 40.0), 0.003) << "step " << i;
    }
    EXPECT_EQ(p->state(), MusicPlayerState::paused);
    EXPECT_EQ(p->player()->rate(), 0.0f);
    const double at = p->player()->currentTime();
    EXPECT_EQ(rmsLeft(step(*p, 500)), 0.0);
    EXPECT_EQ(p->player()->currentTime(), at);
    EXPECT_EQ(states, (std::vector{MusicPlayerState::playing, MusicPlayerState::paused}));
    EXPECT_EQ(uiStates, (std::vector{MusicPlayerState::playing, MusicPlayerState::paused}));
}

TEST_F(CrossfadePlayerTest, ACrossfadeMovesBothPlayersIn201StepsAndTheIncomingOneStartsSilent)
{
    auto p = mainPlayer();
    std::vector<std::string> events;
    int playerSteps = 0, queueSteps = 0;
    p->playerVolumeChanged = [&](std::optional<float>) {
        ++playerSteps;
        events.push_back("player");
    };
    p->queueVolumeChanged = [&](std::optional<float>) {
        ++queueSteps;
        events.push_back("queue");
    };
    p->queueIsEmptyEvent = [&] { events.push_back("queueIsEmpty"); };
    p->stateChanged = [&](MusicPlayerState s) { events.push_back("state " + caseName(s).toStdString()); };
    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    for (int i = 0; i < 41; ++i)
        step(*p);

    for (int round = 0; round < 2; ++round) {
        // Each round crossfades into the other tone.
        const double from = round == 0 ? 400 : 600, to = round == 0 ? 600 : 400;
        const double fromLevel = round == 0 ? full400 : full600, toLevel = round == 0 ? full600 : full400;
        queueItem(*p, playerFixture(round == 0 ? "tone600.mp3" : "tone400.mp3"));
        StreamPlayer *incoming = p->crossfadePlayer().get();
        events.clear();
        playerSteps = queueSteps = 0;
        p->crossfade(MusicPlayerState::autocrossfade);
        EXPECT_TRUE(p->isCrossfading());
        EXPECT_EQ(p->state(), MusicPlayerState::autocrossfade);

        // Before the first step the incoming player is running, and silent.
        clock.clock.advance(0);
        waitForDecoders({p->player(), incoming});
        const auto before = renderFrames(*engine, kStepFrames);
        EXPECT_NE(incoming->rate(), 0.0f);
        EXPECT_LT(level(before, to), 0.001) << "round " << round;
        EXPECT_NEAR(level(before, from), fromLevel, 0.003);
        for (int i = 0; i <= 200; ++i) {
            const auto s = step(*p);
            EXPECT_NEAR(level(s, from), fromLevel * (1.0 - i / 200.0), 0.003) << "round " << round << " step " << i;
            EXPECT_NEAR(level(s, to), toLevel * i / 200.0, 0.003) << "round " << round << " step " << i;
        }
        EXPECT_EQ(p->player(), incoming);
        EXPECT_EQ(p->crossfadePlayer(), nullptr);
        EXPECT_FALSE(p->isCrossfading());
        EXPECT_EQ(p->state(), MusicPlayerState::playing);
        // Every step: the falling side, then the rising side; the end: the new current volume, the
        // empty queue, the state.
        EXPECT_EQ(playerSteps, 202);
        EXPECT_EQ(queueSteps, 201);
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[0], "state autocrossfade");
        EXPECT_EQ(events[1], "player");
        EXPECT_EQ(events[2], "queue");
        const std::vector<std::string> tail(events.end() - 3, events.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"player", "queueIsEmpty", "state playing"}));
        const auto after = step(*p);
        EXPECT_NEAR(level(after, to), toLevel, 0.003);
        EXPECT_LT(level(after, from), 0.001);
    }
}

TEST_F(CrossfadePlayerTest, APauseDuringACrossfadeDoesNotEndTheStream)
{
    auto p = mainPlayer();
    int requests = 0;
    p->startFetchingSongForCrossfade = [&] { ++requests; };
    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    // A 30 s item: the tick at 5 s finds it within 25 s of its end and asks for the next one, once.
    for (int i = 0; i < 40; ++i)
        step(*p, 100);
    EXPECT_EQ(requests, 0);
    for (int i = 0; i < 20; ++i)
        step(*p, 100);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(p->isCrossfading());

    queueItem(*p, playerFixture("tone600.mp3"));
    p->crossfade(MusicPlayerState::autocrossfade);
    for (int i = 0; i < 20; ++i)
        step(*p, 100);
    p->pause(1); // overtakes the crossfade
    for (int i = 0; i < 15; ++i)
        step(*p, 100);
    EXPECT_EQ(p->state(), MusicPlayerState::paused);
    EXPECT_TRUE(p->isCrossfading()); // the crossfade never ended
    EXPECT_EQ(requests, 1);

    p->play();
    EXPECT_FALSE(p->isCrossfading());
    for (int i = 0; i < 25; ++i)
        step(*p, 100);
    EXPECT_EQ(requests, 2); // the next tick asks again
    EXPECT_EQ(p->state(), MusicPlayerState::playing);
    EXPECT_NEAR(level(step(*p), 400), full400, 0.003); // the current item plays on, faded in
}

TEST_F(CrossfadePlayerTest, TheOutgoingItemIsDecodedOnlyAsFarAsItsCrossfadeRunsUntilAFadeOvertakesIt)
{
    auto p = mainPlayer();
    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    for (int i = 0; i < 41; ++i)
        step(*p);
    queueItem(*p, playerFixture("tone600.mp3"));
    StreamPlayer *outgoing = p->player();
    const double start = outgoing->currentTime();
    p->crossfade(MusicPlayerState::autocrossfade);
    clock.clock.advance(0);
    waitForDecoders({outgoing, p->crossfadePlayer().get()});

    // The main loop stalls: no step runs while 11 s are rendered. The outgoing item is decoded up to
    // where the crossfade was to end (201 steps of 50 ms) and half a second more, then falls silent.
    const double limit = start + 10.05 + CrossfadePlayerBase::kOutgoingDecodeMargin;
    std::vector<float> last;
    for (int i = 0; i < 110; ++i) {
        ASSERT_TRUE(waitUntil(
            [&] { return outgoing->bufferedSeconds() >= 0.15 || outgoing->currentTime() + outgoing->bufferedSeconds() >= limit; },
            10000));
        last = renderFrames(*engine, kRate / 10);
    }
    EXPECT_NEAR(outgoing->currentTime(), limit, 0.03); // (to the end of the packet that crosses it)
    EXPECT_LT(level(last, 400), 0.001);

    // Overtaken by a pause, the crossfade may never end: the outgoing item is decoded on.
    p->pause(1);
    EXPECT_TRUE(waitUntil([&] { return outgoing->bufferedSeconds() >= 1.0; }, 10000));
}

TEST_F(CrossfadePlayerTest, APauseOvertakenByPlayNeverPauses)
{
    auto p = mainPlayer();
    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    for (int i = 0; i < 41; ++i)
        step(*p);
    p->pause(4);
    for (int i = 0; i < 20; ++i)
        step(*p, 100);
    p->play();
    for (int i = 0; i < 60; ++i)
        step(*p, 100);
    EXPECT_EQ(p->state(), MusicPlayerState::playing);
    EXPECT_NE(p->player()->rate(), 0.0f);
    EXPECT_NEAR(level(step(*p), 400), full400, 0.003);
}

TEST_F(CrossfadePlayerTest, AFailedItemIsAnnouncedAndReported)
{
    RecordingReporter reporter;
    auto p = mainPlayer();
    p->setFailureReporter(&reporter);
    int refreshes = 0;
    QObject context;
    sv::platform::NotificationCenter::defaultCenter().observe(sv::NotificationName::refreshSonvale, &context,
                                                              [&](const QVariantMap &) { ++refreshes; });
    StdoutCapture out;
    const QString path = playerFixture("broken.mp3");
    runTask(p->prepare(path));
    ASSERT_TRUE(waitUntil([&] { return p->player()->status() == ItemStatus::failed; }, 10000));
    clock.clock.advance(1000); // the re-check finds it failed
    ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }, 1000));
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(reporter.messages.size(), 1);
    const QString expected = QStringLiteral("Player item failed checkStatus: Optional(") + p->player()->errorText() +
                             QStringLiteral("), url: Optional(") + path + QLatin1Char(')');
    EXPECT_EQ(reporter.messages[0], expected);
    const auto failed = out.lines().filter(QStringLiteral("❌ ["));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].endsWith(QStringLiteral("] ") + expected)) << failed[0].toStdString();
    EXPECT_EQ(p->attemptsToCheckStatus(), 0);
    EXPECT_EQ(p->state(), MusicPlayerState::stopped); // the player itself changes nothing
    clock.clock.advance(10000);
    EXPECT_EQ(reporter.messages.size(), 1);
}

TEST_F(CrossfadePlayerTest, StatusRechecksRestartForEveryItem)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket *> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (auto *s = server.nextPendingConnection())
            held.push_back(s);
    });
    // A QString, not the string builder the concatenation makes: that would refer to the temporary
    // address text after the return.
    const auto url = [&](const char *name) -> QString {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()) + QLatin1String(name);
    };

    auto p = mainPlayer();
    QStringList lines;
    std::vector<std::int64_t> attempts;
    {
        StdoutCapture out;
        for (const char *item : {"slow-1.mp3", "slow-2.mp3"}) {
            bool prepared = false;
            // The coroutine outlives this statement, so it takes what it uses as parameters: a lambda's
            // captures die with the lambda object at the end of the statement.
            auto task = [](CrossfadeMusicPlayer &player, QString location, bool &finished) -> QCoro::Task<> {
                co_await player.prepare(location);
                finished = true;
            }(*p, url(item), prepared);
            // The first check and six re-checks one second apart; then the buffering's time-out.
            clock.clock.advance(20000);
            attempts.push_back(prepared ? p->attemptsToCheckStatus() : -1);
        }
        lines = out.lines();
    }
    EXPECT_EQ(attempts, (std::vector<std::int64_t>{7, 7})) << lines.join(QLatin1Char('\n')).toStdString();
    // Seven checks of each item (the first and six re-checks), each re-check announced.
    int checks = 0;
    for (const auto &line : lines)
        checks += line.endsWith(QStringLiteral("] ⏳ Still preparing checkStatus"));
    EXPECT_EQ(checks, 14);
    EXPECT_EQ(lines.filter(QStringLiteral("⏳ Still preparing checkStatus againg")).size(), 12);
}

TEST_F(CrossfadePlayerTest, FadeAsyncReturnsAtTheFadesEndOrAfterFiveSeconds)
{
    auto p = mainPlayer();
    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    for (int i = 0; i < 41; ++i)
        step(*p);
    struct Case {
        const char *name;
        bool overtaken;
        int expectedMs;
    };
    for (const Case c : {Case{"fade ends", false, 2050}, Case{"fade overtaken", true, 5000}}) {
        StdoutCapture out;
        bool done = false;
        const auto started = clock.clock.monotonicMs();
        qint64 finished = -1;
        // The coroutine outlives this statement, so it takes what it uses as parameters: a lambda's
        // captures die with the lambda object at the end of the statement.
        auto task = [](CrossfadeMusicPlayer &player, ManualClock &manual, bool &ended,
                       qint64 &endedAt) -> QCoro::Task<> {
            co_await player.fadeAsync(0.5f);
            ended = true;
            endedAt = manual.monotonicMs();
        }(*p, clock.clock, done, finished);
        if (c.overtaken) {
            clock.clock.advance(500);
            p->play();
        }
        for (int i = 0; i < 200 && !done; ++i)
            clock.clock.advance(50);
        EXPECT_TRUE(done) << c.name;
        EXPECT_EQ(finished - started, c.expectedMs) << c.name;
        EXPECT_EQ(out.lines().filter(QStringLiteral("fadeAsync")).size(), 1) << c.name;
        clock.clock.advance(3000);
    }
}

TEST_F(CrossfadePlayerTest, EdgeCasesOfTheQueuedSlotAndReset)
{
    auto p = mainPlayer();
    LogCapture log;
    p->crossfade(MusicPlayerState::autocrossfade); // nothing queued
    EXPECT_FALSE(p->isCrossfading());
    EXPECT_EQ(p->state(), MusicPlayerState::autocrossfade);
    EXPECT_EQ(log.lines().filter(QStringLiteral("crossfade: crossfadePlayer is nil")).size(), 1);

    int volumeCalls = 0;
    p->playerVolumeChanged = [&](std::optional<float>) { ++volumeCalls; };
    p->setVolume(0.4f); // no current player: stored only
    EXPECT_EQ(p->volume(), 0.4f);
    EXPECT_EQ(p->playerVolume(), 0.4f);
    EXPECT_EQ(volumeCalls, 0);

    auto slot = p->crossfadePlayer();
    p->setupQueuePlayer({}, slot);
    EXPECT_EQ(slot, nullptr);

    runTask(p->prepare(playerFixture("tone400.mp3")));
    p->play();
    clock.clock.advance(100);
    p->reset();
    clock.clock.advance(0);
    EXPECT_EQ(p->volume(), 0.0f);
    EXPECT_EQ(p->player(), nullptr);
    EXPECT_EQ(p->crossfadePlayer(), nullptr);
    EXPECT_EQ(p->state(), MusicPlayerState::stopped);
    EXPECT_EQ(p->stateForUI(), MusicPlayerState::stopped);
}

TEST(DurationText, Table)
{
    const std::vector<std::pair<double, const char *>> cases = {
        {0, "00:00"},           {std::nan(""), "00:00"},    {59.9, "00:59"},      {61, "01:01"},
        {3599.99, "59:59"},     {3600, "01:00:00"},         {3725.5, "01:02:05"}, {-5, "00:00"},
        {INFINITY, "00:00"},    {-INFINITY, "00:00"},       {1e300, "00:00"},
    };
    for (auto &[seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), QLatin1String(text)) << seconds;
}
