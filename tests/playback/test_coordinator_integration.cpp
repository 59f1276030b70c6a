// The sound end to end without a screen, driven as the player screen drives it: the start-up
// configuration against the stand-in, the queued start-up actions executed one by one and reported
// done, then play; main track, layer, weather bed and pulse are heard across two automatic track
// changes, on the manual clock.
#include "CoordinatorFixture.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "playback/SonvaleConfigurationManager.h"

using namespace sv;
using namespace sv::test;
using audio::MusicPlayerState;

TEST_F(CoordinatorTest, TheSoundRunsAcrossTwoAutomaticTrackChanges)
{
    const QJsonObject prefs = preferences(0.8, 0.5, 0.5, true);
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), prefs, QStringLiteral("heavy_rain")));
    scriptNextTrack(nextTrackBody(media("tone-660.mp3"), prefs, QStringLiteral("heavy_rain")));
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), prefs, QStringLiteral("heavy_rain")));
    // Later requests go unanswered: the current track is replayed, the weather stays as it is.
    Standin::Answer unanswered;
    unanswered.status = 500;
    unanswered.times = 5;
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), unanswered);
    beats.canPlay = true;
    beats.setVolume(0.5);

    SonvaleConfigurationManager::Services s;
    s.player = music.get();
    s.configuration = &config;
    s.queueActionManager = &queue;
    s.layerManager = layers.get();
    s.analytics = recorded.manager;
    SonvaleConfigurationManager startup(std::move(s));
    drainEvents();

    // The player screen: configuration first, then the queue drained one action at a time, each
    // reported done by the screen that handled it.
    runTask(startup.configure());
    waitForCoordinator();
    ASSERT_TRUE(music->isReady());
    QStringList handled;
    QObject screen;
    auto &center = platform::NotificationCenter::defaultCenter();
    center.observe(NotificationName::showOnboardingAction, &screen, [&](const QVariantMap &) {
        handled << QStringLiteral("onboarding"); // closed at once by the listener
        queue.remove(QStringLiteral("showOnboarding"));
    });
    center.observe(NotificationName::showMainPlayerAndPlayAction, &screen, [&](const QVariantMap &) {
        handled << QStringLiteral("play");
        music->playAll();
        queue.remove(QStringLiteral("showMainPlayerAndPlay"));
    });
    center.observe(NotificationName::showTooltipAction, &screen, [&](const QVariantMap &) {
        handled << QStringLiteral("tooltip");
        queue.remove(QStringLiteral("showTooltip"));
    });
    while (!queue.actionsQueue().isEmpty()) {
        ASSERT_FALSE(queue.currentAction());
        queue.executeNext();
        drainEvents();
    }
    EXPECT_EQ(handled, (QStringList{QStringLiteral("onboarding"), QStringLiteral("play"), QStringLiteral("tooltip")}));

    // Two automatic changes: the 40 s tracks are asked for 25 s before their ends.
    QStringList mainFiles{music->mainStreamPlayer().player()->itemLocation()};
    double quietest = 1.0;
    int seconds = 0;
    std::vector<float> second;
    while (recorded.events(QStringLiteral("refresh_auto")).size() < 2 && seconds < 60) {
        second.clear();
        for (int i = 0; i < 10; ++i) {
            const auto s100 = step(100);
            second.insert(second.end(), s100.begin(), s100.end());
        }
        ++seconds;
        if (seconds > 2) // after the 2 s fade-in
            quietest = std::min(quietest, rms(second));
        const QString location = music->mainStreamPlayer().player()->itemLocation();
        if (location != mainFiles.last())
            mainFiles << location;
        // Everything sounds all along.
        ASSERT_FALSE(beats.isPaused()) << seconds;
        ASSERT_EQ(music->layerPlayer().layerIds(), QList<qint64>{101}) << seconds;
        ASSERT_NE(music->layerPlayer().player(101)->state(), MusicPlayerState::paused) << seconds;
        ASSERT_TRUE(music->weatherPlayer().isWeatherEnabled()) << seconds;
    }
    ASSERT_EQ(recorded.events(QStringLiteral("refresh_auto")).size(), 2);
    // Let the second crossfade end.
    for (int i = 0; i < 150 && music->mainStreamPlayer().state() != MusicPlayerState::playing; ++i)
        step(100);
    const QString location = music->mainStreamPlayer().player()->itemLocation();
    if (location != mainFiles.last())
        mainFiles << location;

    EXPECT_EQ(standin->requests(QStringLiteral("/sonvale")).size(), 3);
    EXPECT_EQ(mainFiles.size(), 3) << mainFiles.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(quietest, 0.02);
    EXPECT_EQ(music->mainStreamPlayer().state(), MusicPlayerState::playing);
    EXPECT_EQ(music->weatherStreamPlayer().state(), MusicPlayerState::playing);
    EXPECT_FALSE(music->isPaused());

    // Each source is heard on its own above what is left with all four silenced.
    const auto level = [&] {
        std::vector<float> s1;
        for (int i = 0; i < 10; ++i) { // a whole second: a beat of the slowest pulse at least
            const auto s100 = step(100);
            s1.insert(s1.end(), s100.begin(), s100.end());
        }
        return rms(s1);
    };
    const struct {
        const char *name;
        std::function<void(float)> set;
    } sources[] = {
        {"main", [&](float v) { music->mainStreamPlayer().setVolume(v); }},
        {"layer", [&](float v) { music->layerPlayer().setVolume(101, v); }},
        {"weather", [&](float v) { music->weatherStreamPlayer().setVolume(v); }},
        {"pulse", [&](float v) {
             beats.setVolume(v); // silenced, the pulse pauses; the pulse panel starts it again
             if (v > 0 && beats.isPaused())
                 beats.playCurrent();
         }},
    };
    // The main track first, before the next one is asked for.
    for (const auto &source : sources)
        source.set(0);
    level(); // the fades of the silencing settle
    const double rest = level();
    EXPECT_LT(rest, 0.002);
    for (const auto &source : sources) {
        source.set(1.0f);
        EXPECT_GT(level(), rest + 0.005) << source.name;
        source.set(0);
    }
}
