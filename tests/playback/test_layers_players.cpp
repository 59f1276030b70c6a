// The layer players: at most four, starting volumes, per-layer volumes with the announcement and the
// debounced "layer_vol_change", and a removal whose fade-out ends telling the owner so that a layer
// refused while four players existed can get its player.
#include "PlaybackTestUtil.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "playback/LayerPlayerManager.h"

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;

namespace {

struct OwnerRecorder final {
    std::function<void(qint64)> onLeave;
    QList<qint64> left;
    void layerPlayerDidLeave(qint64 layerId)
    {
        left.append(layerId);
        if (onLeave)
            onLeave(layerId);
    }
};

class LayerPlayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&manager, &LayerPlayerManager::layerPlayerDidLeave, &context,
                         [this](qint64 id) { owner.layerPlayerDidLeave(id); });
        platform::NotificationCenter::defaultCenter().observe(NotificationName::layerVolumeChanged, &context,
                                                              [this](const QVariantMap &) { ++announced; });
    }
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 50) {
            clock.clock.advance(50);
            drainEvents();
        }
    }
    QUrl layerFile() const { return QUrl::fromLocalFile(resource(QStringLiteral("101_320.mp3"))); }

    ScopedManualClock clock;
    std::unique_ptr<audio::Engine> engine = audio::Engine::createOffline(48000);
    RecordedAnalytics analytics;
    OwnerRecorder owner;
    LayerPlayerManager manager{*engine, nullptr, analytics.manager};
    QObject context;
    int announced = 0;
};

} // namespace

TEST_F(LayerPlayersTest, AtMostFourPlayersWithInheritedStartingVolumes)
{
    LogCapture log;
    runTask(manager.preparePlayer(1, layerFile()));
    EXPECT_FLOAT_EQ(manager.player(1)->volume(), 1.0f);
    manager.setVolume(1, 0.4f);
    for (qint64 id : {2, 3, 4, 5})
        runTask(manager.playNext(id, layerFile()));
    EXPECT_EQ(manager.layerIds(), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(manager.volumeForLayer(4), 0.4f); // the last added player's volume
    EXPECT_TRUE(log.contains(QStringLiteral("👻 Player not found for playNext, layerId: 5")));

    runTask(manager.playNext(2, layerFile())); // the existing player continues
    EXPECT_EQ(manager.players().size(), 4);
    EXPECT_EQ(manager.maxLayerVolume(), 0.4f);
    EXPECT_FLOAT_EQ(manager.volumeForLayer(9), 0.0f);

    LayerPlayerManager empty(*engine, nullptr, analytics.manager);
    EXPECT_FALSE(empty.maxLayerVolume());
    EXPECT_FLOAT_EQ(empty.getVolumeForInitialLayer(), 0.0f);
    EXPECT_TRUE(log.contains(QStringLiteral("Player not found for getVolumeForInitialLayer")));
}

TEST_F(LayerPlayersTest, VolumesPerLayerAnnouncedAndReportedOnceAfterTwoSeconds)
{
    for (qint64 id : {101, 203})
        runTask(manager.preparePlayer(id, layerFile()));
    manager.setVolume(101, 0.2f);
    advance(500);
    manager.setVolume(203, 0.7f);
    advance(500);
    manager.setVolume(101, 0.3f);
    manager.setVolume(999, 0.9f); // no player: neither announced nor reported
    EXPECT_FLOAT_EQ(manager.volumeForLayer(101), 0.3f);
    EXPECT_FLOAT_EQ(manager.volumeForLayer(203), 0.7f);
    EXPECT_EQ(manager.maxLayerVolume(), 0.7f);
    drainEvents();
    EXPECT_EQ(announced, 3);

    advance(1900);
    EXPECT_TRUE(analytics.events(QStringLiteral("layer_vol_change")).isEmpty());
    advance(200);
    const auto events = analytics.events(QStringLiteral("layer_vol_change"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().properties->value(QStringLiteral("value")), QStringLiteral("101"));
}

TEST_F(LayerPlayersTest, ARemovalsEndTellsTheOwnerSoARefusedLayerGetsItsPlayer)
{
    for (qint64 id : {1, 2, 3, 4})
        runTask(manager.playNext(id, layerFile()));
    // The owner runs its diff again when a player leaves: here, the refused layer 5 is started.
    owner.onLeave = [&](qint64) {
        if (!manager.player(5))
            runTask(manager.playNext(5, layerFile()));
    };
    manager.removePlayer(manager.playerPtr(2));
    runTask(manager.playNext(5, layerFile())); // within the fade-out: still refused
    EXPECT_FALSE(manager.player(5));
    advance(600);
    EXPECT_EQ(manager.players().size(), 4); // the fading player still counts
    advance(700);
    EXPECT_EQ(owner.left, (QList<qint64>{2}));
    EXPECT_EQ(manager.layerIds(), (QList<qint64>{1, 3, 4, 5}));
}

TEST_F(LayerPlayersTest, ALayerSoundsWhilePlayingAndIsSilentAfterItsRemoval)
{
    runTask(manager.preparePlayer(101, layerFile()));
    manager.playAll();
    auto *p = manager.player(101);
    waitForDecoder(p->player());
    advance(2100); // the 2 s fade-in
    waitForDecoder(p->player());
    const double playing = rms(render(*engine, 4800));
    EXPECT_GT(playing, 0.01);

    manager.removePlayer(manager.playerPtr(101));
    advance(1300);
    EXPECT_TRUE(manager.players().isEmpty());
    EXPECT_LT(rms(render(*engine, 4800)), playing * 0.01);
}

// Whatever overtakes a removal's fade-out (the listener's or the sleep timer's pause, a play, the
// layer's own next pass, any other fade), the player never rises again and leaves the set.
TEST_F(LayerPlayersTest, ARemovedPlayerLeavesWhateverOvertakesItsFadeOut)
{
    using Player = LayerPlayerManager::Player;
    const struct {
        const char *what;
        std::function<void(Player *)> overtake;
    } cases[] = {
        {"pause", [&](Player *) { manager.pauseAll(1); }},
        {"sleep stop", [&](Player *) { manager.pauseAll(5); }},
        {"play", [&](Player *) { manager.playAll(); }},
        {"next pass", [&](Player *p) { manager.fetchForCrossfade(p); }},
        // A fade the manager does not know of: the removal no longer waits for its own fade's end.
        {"another fade", [&](Player *p) { p->fadeVolumes(3, 0.0f, 0.0f); }},
    };
    qint64 id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ++id; // a layer of its own, so that one case's leftover cannot touch the next
        runTask(manager.preparePlayer(id, layerFile()));
        manager.playAll();
        Player *p = manager.player(id);
        waitForDecoder(p->player());
        advance(2100);
        waitForDecoder(p->player());
        const double playing = rms(render(*engine, 4800));
        ASSERT_GT(playing, 0.01);

        owner.left.clear();
        manager.removePlayer(manager.playerPtr(id));
        EXPECT_TRUE(manager.isLeaving(id));
        advance(300);
        const float atOvertake = p->playerVolume().value_or(0.0f);
        c.overtake(p);
        float loudest = 0;
        for (int t = 0; t < 2500 && manager.player(id); t += 50) {
            loudest = std::max(loudest, p->playerVolume().value_or(0.0f));
            if (const auto q = p->crossfadePlayer())
                loudest = std::max(loudest, q->volume());
            advance(50);
        }
        EXPECT_LE(loudest, atOvertake);
        EXPECT_TRUE(manager.players().isEmpty());
        EXPECT_FALSE(manager.isLeaving(id));
        EXPECT_EQ(owner.left, QList<qint64>{id});
        EXPECT_LT(rms(render(*engine, 4800)), playing * 0.01);
    }
}
