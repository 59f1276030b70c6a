// The playback coordinator: the layer selection diff (additions first, four players at most, a refused
// layer played once a removal has made room, restored layers appended with their category, a layer
// deselected while it loads, a removal overtaken by a pause), the sleep timer held by a paused
// countdown, the remote commands, the desktop's volume and the published flags.
#include "CoordinatorFixture.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"

using namespace sv;
using namespace sv::test;
using audio::MusicPlayerState;

namespace {

class CoordinatorPlaybackTest : public CoordinatorTest {
protected:
    QList<qint64> playerIds() const { return music->layerPlayer().layerIds(); }

    void advance(int ms, int stepMs = 100)
    {
        for (int t = 0; t < ms; t += stepMs) {
            clock.clock.advance(stepMs);
            waitForCoordinator();
        }
    }

    // The main track prepared from a local file and playing.
    void playMain()
    {
        runTask(music->preparePlayers(QUrl::fromLocalFile(resource(QStringLiteral("standin-media/tone-440.mp3"))), {},
                                      std::nullopt, 1.0f, std::nullopt, std::nullopt, MusicManager::Source::main));
        music->playAll();
        advance(2500);
        ASSERT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing);
    }
};

} // namespace

TEST_F(CoordinatorPlaybackTest, LayerPlayersFollowTheSelection)
{
    // Layers added one by one join the selection (they never replace it).
    runTask(music->addLayerPlayer(102));
    runTask(music->addLayerPlayer(103));
    EXPECT_EQ(selectedIds(), (QList<qint64>{102, 103}));
    EXPECT_EQ(playerIds(), (QList<qint64>{102, 103}));

    // Selection changes from the catalogue reach the players.
    runTask(layers->addLayerTrack(104));
    runTask(layers->addLayerTrack(105));
    waitForCoordinator();
    EXPECT_EQ(playerIds(), (QList<qint64>{102, 103, 104, 105}));

    // With four players sounding, another layer becomes the only selected one: it is added first (and
    // refused, four players still exist), then the four are removed.
    LogCapture logs;
    runTask(layers->selectLayerTrack(106));
    waitForCoordinator();
    ASSERT_TRUE(logs.contains(QStringLiteral("👻 Remove layer 105")));
    EXPECT_LE(playerIds().size(), 4);
    EXPECT_FALSE(playerIds().contains(106));
    QStringList diff;
    for (const QString &line : logs.lines())
        if (line.contains(QStringLiteral("👻 Add layer")) || line.contains(QStringLiteral("👻 Remove layer")))
            diff.append(line.section(QStringLiteral(": "), 1));
    EXPECT_EQ(diff, (QStringList{QStringLiteral("👻 Add layer 106"), QStringLiteral("👻 Remove layer 102"),
                                 QStringLiteral("👻 Remove layer 103"), QStringLiteral("👻 Remove layer 104"),
                                 QStringLiteral("👻 Remove layer 105")}));

    // Once the fade-outs end and the players leave, the refused layer gets its player.
    for (int i = 0; i < 30 && playerIds() != QList<qint64>{106}; ++i)
        advance(100);
    EXPECT_EQ(playerIds(), QList<qint64>{106});
    EXPECT_EQ(selectedIds(), QList<qint64>{106});
}

TEST_F(CoordinatorPlaybackTest, ALayerTheCoordinatorAddsSelectsItsCategory)
{
    // The start-up default on an empty selection; the restored selection arriving afterwards ends at
    // the layer already there, before it would select a category itself.
    runTask(music->addLayerPlayer(101));
    runTask(layers->loadLayerTracks({101, 102}));
    EXPECT_EQ(selectedIds(), QList<qint64>{101});
    ASSERT_TRUE(layers->selectedCategory());
    EXPECT_EQ(layers->selectedCategory()->id, QStringLiteral("1"));
}

TEST_F(CoordinatorPlaybackTest, ALayerDeselectedWhileTheDiffFetchesItStaysDeselected)
{
    runTask(music->addLayerPlayer(101));
    // A layer whose files are not here yet joins the selection: the diff fetches them.
    layers->appendSelectedLayer(104, QString());
    ASSERT_TRUE(waitUntil([&] { return layers->layerIdsInProgressCache().contains(104); }));
    layers->removeLayerTrack(104);
    ASSERT_TRUE(waitUntil([&] { return layers->layerIdsInProgressCache().isEmpty(); }, 10000));
    drainEvents();
    EXPECT_EQ(selectedIds(), QList<qint64>{101});
    EXPECT_EQ(playerIds(), QList<qint64>{101});
}

TEST_F(CoordinatorPlaybackTest, ALayerDeselectedJustBeforeAPauseStillLeaves)
{
    playMain();
    runTask(music->addLayerPlayer(101));
    runTask(layers->addLayerTrack(102));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return playerIds() == QList<qint64>{101, 102}; }, 10000));

    layers->removeLayerTrack(102);
    drainEvents(); // the diff starts the removal's fade-out
    ASSERT_TRUE(music->layerPlayer().isLeaving(102));
    music->pauseAll(1); // the listener pauses within that second
    advance(2500);
    EXPECT_EQ(playerIds(), QList<qint64>{101});

    // Later selections still reach the layer.
    music->playAll();
    advance(2500);
    runTask(layers->addLayerTrack(102));
    EXPECT_TRUE(waitUntil([&] { drainEvents(); return playerIds() == (QList<qint64>{101, 102}); }, 10000));
}

TEST_F(CoordinatorPlaybackTest, TheSleepStopWaitsWhileTheCountdownIsPaused)
{
    playMain();
    LogCapture logs;
    // A second start within 10 s replaces the first.
    scheduler.start(60, [] {});
    music->startTimer(60);
    advance(10000);
    scheduler.start(60, [] {});
    music->startTimer(60);
    EXPECT_TRUE(logs.contains(QStringLiteral("MusicPlayerManager.player: Timer task cancelled: CancellationError()")));

    // 20 s in, the listener pauses the countdown for two minutes: nothing stops meanwhile.
    advance(20000);
    scheduler.setPausedDate(platform::Clock::instance().now());
    advance(120000, 1000);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing);
    EXPECT_TRUE(music->hasTimerTask());

    // Resumed, the stop comes 40 s later, not at once.
    scheduler.resume();
    advance(39000, 1000);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing);
    advance(1500);
    advance(6000);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::paused);
    EXPECT_FALSE(music->hasTimerTask());

    // A cancelled timer never stops anything.
    music->playAll();
    advance(2500);
    music->startTimer(5);
    music->cancelTimer();
    advance(20000, 1000);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing);
}

TEST_F(CoordinatorPlaybackTest, RemoteCommandsAskThePlayerScreenAndFlagsFollowTheMainTrack)
{
    playMain();
    int prompts = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().observe(NotificationName::systemRefreshSonvale, &context,
                                                          [&](const QVariantMap &) { ++prompts; });
    StdoutCapture out;
    ASSERT_TRUE(remote->didPause());
    ASSERT_TRUE(remote->didHitNext());
    EXPECT_FALSE(remote->didPlay()); // the desktop's play command is refused
    EXPECT_TRUE(remote->didPause()());
    EXPECT_TRUE(remote->didHitNext()());
    drainEvents();
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing); // nothing paused by itself
    EXPECT_TRUE(out.text().contains(QStringLiteral("👻 didPause playbackService: playing")));
    EXPECT_TRUE(out.text().contains(QStringLiteral("👻 didHitNext playbackService: playing")));

    using PS = PlaybackManagerProtocol::PlaybackState;
    const struct {
        MusicPlayerState state;
        bool paused, crossfading, nextEnabled;
        PS nowPlaying;
    } table[] = {
        {MusicPlayerState::stopped, true, false, true, PS::paused},
        {MusicPlayerState::playing, false, false, true, PS::playing},
        {MusicPlayerState::paused, true, false, true, PS::paused},
        {MusicPlayerState::crossfading, false, true, false, PS::playing},
        {MusicPlayerState::autocrossfade, false, true, false, PS::playing},
    };
    for (const auto &row : table) {
        music->mainTrackStateChanged(row.state);
        drainEvents();
        const QString name = audio::caseName(row.state);
        EXPECT_EQ(music->isPaused(), row.paused) << name.toStdString();
        EXPECT_EQ(music->isPausedIndicator(), row.paused) << name.toStdString();
        EXPECT_EQ(music->isCrossfading(), row.crossfading) << name.toStdString();
        EXPECT_EQ(remote->nextEnabled(), row.nextEnabled) << name.toStdString();
        EXPECT_EQ(remote->playbackState(), row.nowPlaying) << name.toStdString();
    }
}

TEST_F(CoordinatorPlaybackTest, TheDesktopsVolumeIsTheMainStreams)
{
    ASSERT_TRUE(remote->didChangeVolume);
    drainEvents(); // the main player's starting volume
    EXPECT_EQ(remote->shownVolume, music->mainStreamPlayer().volume());

    int announced = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().observe(NotificationName::soundscapeVolumeChanged, &context,
                                                          [&](const QVariantMap &) { ++announced; });
    for (const auto &[written, volume] : {std::pair{0.4f, 0.4f}, {1.5f, 1.0f}, {-0.2f, 0.0f}}) {
        remote->didChangeVolume(written);
        drainEvents();
        EXPECT_FLOAT_EQ(music->mainStreamPlayer().volume(), volume) << written;
        EXPECT_EQ(remote->shownVolume, volume) << written;
    }
    EXPECT_EQ(announced, 3); // as the volume keys announce it

    // A change from elsewhere (the mixer) is shown too.
    music->mainPlayer().setVolume(0.7f);
    drainEvents();
    EXPECT_EQ(remote->shownVolume, 0.7f);
}
