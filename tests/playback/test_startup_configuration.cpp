// The start-up configuration against the stand-in with a signed-in listener: one next-track request,
// the listener identified, the saved volumes and layers prepared, the start-up actions queued, ready
// last.
#include "CoordinatorFixture.h"

#include "playback/SonvaleConfigurationManager.h"

using namespace sv;
using namespace sv::test;

namespace {

class StartupTest : public CoordinatorTest {
protected:
    std::unique_ptr<SonvaleConfigurationManager> makeConfiguration()
    {
        SonvaleConfigurationManager::Services s;
        s.player = music.get();
        s.configuration = &config;
        s.queueActionManager = &queue;
        s.layerManager = layers.get();
        s.analytics = recorded.manager;
        s.appVersion = QStringLiteral("1.2.3");
        s.appBuild = QStringLiteral("7");
        return std::make_unique<SonvaleConfigurationManager>(std::move(s));
    }

    QStringList queuedIds() const
    {
        QStringList ids;
        for (const auto &a : queue.actionsQueue())
            ids.append(a->id());
        return ids;
    }

    QList<qint64> playerIds() const { return music->layerPlayer().layerIds(); }

    // What held when the ready flag came up.
    struct AtReady {
        int queued = -1;
        QList<qint64> players;
        bool mainHasItem = false;
    };
    void watchReady()
    {
        QObject::connect(music.get(), &MusicManager::isReadyChanged, music.get(), [this] {
            atReady.queued = int(queue.actionsQueue().size());
            atReady.players = playerIds();
            atReady.mainHasItem = music->mainStreamPlayer().player() != nullptr;
        });
    }
    AtReady atReady;
};

} // namespace

TEST_F(StartupTest, ASignedInStartUpRestoresTheSoundAndQueuesTheActions)
{
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true)));
    StdoutCapture out;
    LogCapture logs;
    auto startup = makeConfiguration();
    drainEvents(); // the creation task restores the (empty) saved selection
    watchReady();

    runTask(startup->configure());
    waitForCoordinator();

    const auto requests = standin->requests(QStringLiteral("/sonvale"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].header(QStringLiteral("authorization")).isEmpty());

    // The listener is identified with "$" and the uid, then the user properties follow.
    QStringList ops;
    for (const auto &call : recorded.client->calls())
        if (call.op != QLatin1String("initialize") && call.op != QLatin1String("track"))
            ops.append(call.op + QLatin1Char(' ') + call.text);
    ASSERT_FALSE(ops.isEmpty());
    EXPECT_EQ(ops.first(), QStringLiteral("identify $u1"));
    EXPECT_TRUE(ops.contains(QStringLiteral("registerSuperProperties ")));
    EXPECT_TRUE(out.text().contains(QStringLiteral("User properties: ")));
    EXPECT_TRUE(out.text().contains(QStringLiteral("👻 selectedLayers: []")));

    // The saved volumes (from the answer's preferences), layer 101 by default, the first track.
    EXPECT_FLOAT_EQ(music->mainStreamPlayer().volume(), 0.6f);
    EXPECT_FLOAT_EQ(music->layerPlayer().volumeForLayer(101), 0.4f);
    EXPECT_FLOAT_EQ(music->weatherStreamPlayer().volume(), 0.3f);
    EXPECT_EQ(playerIds(), QList<qint64>{101});
    EXPECT_EQ(selectedIds(), QList<qint64>{101});
    EXPECT_EQ(music->mainStreamPlayer().state(), audio::MusicPlayerState::stopped);
    EXPECT_TRUE(music->mainPlayer().localTrackURL().has_value());

    // Ready came after the players and before the actions, which are queued in their order.
    EXPECT_TRUE(music->isReady());
    EXPECT_EQ(atReady.queued, 0);
    EXPECT_EQ(atReady.players, QList<qint64>{101});
    EXPECT_TRUE(atReady.mainHasItem);
    EXPECT_EQ(queuedIds(), (QStringList{QStringLiteral("showOnboarding"), QStringLiteral("showMainPlayerAndPlay"),
                                        QStringLiteral("showTooltip")}));

    // The now-playing text of the answer's weather.
    ASSERT_TRUE(music->session().has_value());
    EXPECT_EQ(remote->title, QStringLiteral("Berlin, Sunny, 21.0°C"));
    EXPECT_EQ(remote->artist, QStringLiteral("Sonvale"));
}

TEST_F(StartupTest, WithAProfessionAndSavedLayersTheSelectionIsKeptWhole)
{
    config.setSelectedLayers({102, 103});
    const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.5, 0.5, 0.5, false, wizard)), 2);
    // The creation task restores the saved layers while the configuration prepares the same ones.
    auto startup = makeConfiguration();
    runTask(startup->configure());
    ASSERT_TRUE(waitUntil([&] { return playerIds().size() == 2 && !music->hasRequestInFlight(); }, 30000));
    settle();

    EXPECT_EQ(selectedIds(), (QList<qint64>{102, 103}));
    EXPECT_EQ(playerIds(), (QList<qint64>{102, 103}));
    EXPECT_EQ(queuedIds(), (QStringList{QStringLiteral("showMainPlayerAndPlay"), QStringLiteral("showTooltip")}));

    // A second run while the actions still wait queues nothing twice.
    runTask(startup->configure());
    EXPECT_EQ(queuedIds(), (QStringList{QStringLiteral("showMainPlayerAndPlay"), QStringLiteral("showTooltip")}));
    EXPECT_EQ(standin->requests(QStringLiteral("/sonvale")).size(), 2);
}

TEST_F(StartupTest, WithoutAnAnswerNothingIsPreparedOrQueued)
{
    Standin::Answer failure;
    failure.status = 500;
    failure.body = "not json";
    failure.contentType = QStringLiteral("text/plain");
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), failure);
    auto startup = makeConfiguration();
    runTask(startup->configure());
    waitForCoordinator();

    EXPECT_FALSE(music->isReady());
    EXPECT_TRUE(queue.actionsQueue().isEmpty());
    EXPECT_TRUE(playerIds().isEmpty());
    EXPECT_EQ(music->mainStreamPlayer().player(), nullptr);
    for (const auto &call : recorded.client->calls())
        EXPECT_NE(call.op, QStringLiteral("identify"));
}
