// The layer stream player: it loops by crossfading into its own file before the end, with no audible
// seam; identity by layer id; pause with a completion; the published volume.
#include "PlayerTestUtil.h"

#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"

#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unordered_set>

using namespace sv::audio;
using namespace sv::test;

namespace {

constexpr int kRate = 48000;

// What the layer players' manager does: queue the same file again and crossfade into it.
struct LoopingDelegate final {
    QString file;
    int fetches = 0, ticks = 0, emptied = 0;
    void fetchForCrossfade(MultipleLayerCrossfadeMusicPlayer *player)
    {
        ++fetches;
        auto slot = player->crossfadePlayer();
        player->setupQueuePlayer(file, slot);
        player->setCrossfadePlayer(slot);
        player->crossfade(MusicPlayerState::autocrossfade);
    }
    void connectTo(MultipleLayerCrossfadeMusicPlayer &p)
    {
        QObject::connect(&p, &MultipleLayerCrossfadeMusicPlayer::fetchForCrossfade, &p,
                         [this](MultipleLayerCrossfadeMusicPlayer *player) { fetchForCrossfade(player); });
        QObject::connect(&p, &MultipleLayerCrossfadeMusicPlayer::progressTimeChanged, &p, [this] { ++ticks; });
        QObject::connect(&p, &MultipleLayerCrossfadeMusicPlayer::queueIsEmptyEvent, &p, [this] { ++emptied; });
    }
};

class LayerPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { MediaPolicy::addAllowedFolder(QStringLiteral(SV_PLAYER_FIXTURES)); }
    void TearDown() override { MediaPolicy::clearAllowedFolders(); }

    std::vector<float> step(MultipleLayerCrossfadeMusicPlayer &p, int ms = 100)
    {
        clock.clock.advance(ms);
        waitForDecoders({p.player(), p.crossfadePlayer().get()});
        return renderFrames(*engine, kRate * ms / 1000);
    }

    ScopedManualClock clock;
    std::unique_ptr<Engine> engine = Engine::createOffline(kRate);
};

} // namespace

TEST_F(LayerPlayerTest, LoopsByCrossfadingIntoItselfWithoutASeam)
{
    MultipleLayerCrossfadeMusicPlayer p(10, 101, 1.0f, 5.0, *engine);
    LoopingDelegate delegate;
    delegate.file = playerFixture("layer400.mp3"); // 7 s
    delegate.connectTo(p);
    std::vector<MusicPlayerState> states;
    p.stateChanged = [&](MusicPlayerState s) { states.push_back(s); };
    runTask(p.prepare(delegate.file));
    p.play();

    // 16 s: more than two passes of the file; each one is asked for once, 5 s before its end.
    std::vector<float> all;
    for (int i = 0; i < 160; ++i) {
        const auto s = step(p);
        all.insert(all.end(), s.begin(), s.end());
    }
    EXPECT_GE(delegate.fetches, 4);
    // Every crossfade ended (11 steps of 100 ms) but perhaps the one still running.
    EXPECT_GE(delegate.emptied, delegate.fetches - 1);
    EXPECT_LE(delegate.emptied, delegate.fetches);
    EXPECT_GE(delegate.ticks, 15);
    EXPECT_NE(std::find(states.begin(), states.end(), MusicPlayerState::autocrossfade), states.end());

    const double full = fileToneLevel(delegate.file, 400);
    ASSERT_GT(full, 0.1);
    // After the 2 s fade-in the level holds steady through every join (25 ms windows), the tone never
    // stops and no sample jumps.
    const std::size_t window = kRate / 40;
    for (std::size_t from = std::size_t(2.1 * kRate); from + window <= all.size() / 2; from += window)
        EXPECT_NEAR(toneAmplitude(all, 400, from, from + window), full, 0.006) << "at " << double(from) / kRate;
    const std::vector<float> tail(all.begin() + std::ptrdiff_t(2 * 2.1 * kRate), all.end());
    EXPECT_LT(maxStep(tail), 0.0075); // a 400 Hz sine at 1/8 moves at most 0.0066 a sample
}

TEST_F(LayerPlayerTest, WithoutADelegateNothingIsAskedAndTheFlagStays)
{
    MultipleLayerCrossfadeMusicPlayer p(10, 7, 1.0f, 5.0, *engine);
    runTask(p.prepare(playerFixture("layer400.mp3")));
    p.play();
    for (int i = 0; i < 40; ++i)
        step(p);
    EXPECT_TRUE(p.isCrossfading());
    EXPECT_EQ(p.state(), MusicPlayerState::playing);
}

TEST_F(LayerPlayerTest, PauseRunsItsCompletionOnceAfterBothPlayersStop)
{
    MultipleLayerCrossfadeMusicPlayer p(10, 101, 1.0f, 5.0, *engine);
    runTask(p.prepare(playerFixture("layer400.mp3")));
    p.play();
    for (int i = 0; i < 21; ++i)
        step(p);
    int completions = 0;
    p.pause(1, [&] {
        ++completions;
        EXPECT_EQ(p.player()->rate(), 0.0f);
        EXPECT_EQ(p.crossfadePlayer()->rate(), 0.0f);
    });
    for (int i = 0; i < 10; ++i)
        step(p);
    EXPECT_EQ(completions, 0);
    step(p);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(p.state(), MusicPlayerState::paused);
    EXPECT_EQ(rmsLeft(step(p)), 0.0);
    for (int i = 0; i < 20; ++i)
        step(p);
    EXPECT_EQ(completions, 1);
}

TEST_F(LayerPlayerTest, IdentityAndThePublishedVolume)
{
    MultipleLayerCrossfadeMusicPlayer a(10, 101, 1.0f, 5.0, *engine), b(10, 101, 1.0f, 5.0, *engine),
        c(10, 205, 1.0f, 5.0, *engine);
    EXPECT_EQ(a.layerId(), 101);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<MultipleLayerCrossfadeMusicPlayer>()(a), std::hash<MultipleLayerCrossfadeMusicPlayer>()(b));

    QSignalSpy published(&a, &MultipleLayerCrossfadeMusicPlayer::volumeChanged);
    std::vector<float> applied;
    a.playerVolumeChanged = [&](std::optional<float> v) { applied.push_back(v.value_or(-1)); };
    a.setVolume(0.3f); // no current player yet: published, nothing applied
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(applied.empty());
    runTask(a.prepare(playerFixture("layer400.mp3")));
    a.setVolume(0.6f);
    EXPECT_EQ(applied, (std::vector<float>{0.6f}));
    EXPECT_EQ(a.player()->volume(), 0.6f);
    a.reset();
    clock.clock.advance(0);
    EXPECT_EQ(a.volume(), 0.0f);
    EXPECT_EQ(published.count(), 3);
    EXPECT_EQ(a.state(), MusicPlayerState::stopped);
}
