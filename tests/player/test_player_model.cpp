// The player screen's model against the playback coordinator, signed in at the stand-in, on the
// manual clock: the start-up drain, the panels' state, the sleep timer, the crossfade guards, the
// location title and the volume drag.
#include "PlayerFixture.h"
#include "platform/SettingKeys.h"

#include "appcore/SessionManager.h"
#include "appcore/TipManager.h"
#include "appcore/SoundWavesModel.h"
#include "designsystem/DesignMath.h"
#include "designsystem/kit/TrackName.h"

#include <functional>
#include <utility>
#include <vector>

using namespace sv;
using namespace sv::test;


TEST_F(PlayerModelTest, TheStartUpActionsRunOneASecondOnceReadyAndTheDrainEnds)
{
    startUp();
    // The first action goes as the configuration run ends, the players ready: "showMainPlayerAndPlay"
    // starts playback, shows the controls and is reported.
    EXPECT_TRUE(vm->canShowControls());
    EXPECT_FALSE(music->isPaused());
    ASSERT_EQ(queue.actionsQueue().size(), 1);
    EXPECT_EQ(queue.actionsQueue().first()->id(), QStringLiteral("showTooltip"));

    advance(999);
    EXPECT_EQ(queue.actionsQueue().size(), 1); // the next one waits for the next tick
    advance(1); // "showTooltip": every tip shows 0.3 s later, all go 10 s after that
    EXPECT_TRUE(queue.actionsQueue().isEmpty());
    EXPECT_TRUE(vm->isDraining());
    advance(300);
    EXPECT_EQ(vm->activeTips(), PlayerTips::allTips());
    advance(700);
    EXPECT_FALSE(vm->isDraining()); // the tick after the last completion ends it
    advance(9300);
    EXPECT_TRUE(vm->activeTips().isEmpty());
    EXPECT_EQ(tips.log.count(QStringLiteral("dismissAll")), 1);
}

// The drain's first check comes as it starts: with nothing queued (a run without a next-track answer)
// it ends there and then.
TEST_F(PlayerModelTest, TheDrainEndsAtOnceWithNothingQueued)
{
    vm->startActionChecking();
    drainEvents();
    EXPECT_FALSE(vm->isDraining());
    EXPECT_FALSE(queue.currentAction());
}

TEST_F(PlayerModelTest, AnOnboardingShownAtStartUpHoldsPlaybackUntilItIsClosed)
{
    runTask(music->preparePlayers(QUrl(media("tone-440.mp3")), {}, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, MusicManager::Source::main));
    queue.add(std::make_shared<ShowOnboardingAction>());
    queue.add(std::make_shared<ShowMainPlayerAndPlayAction>());
    vm->startActionChecking();
    drainEvents();
    EXPECT_EQ(phase(PlayerPanels::Onboarding), PlayerPanels::Open); // the first check, at once
    advance(5000);
    EXPECT_FALSE(vm->canShowControls()); // still waiting for the wizard
    EXPECT_TRUE(music->isPaused());
    vm->onboardingClosed(); // the wizard closes itself
    advance(1000);
    EXPECT_TRUE(vm->canShowControls());
    EXPECT_FALSE(music->isPaused());
}

// A listener who has just signed in: the welcome music still plays when the player screen appears.
// Without a stored onboarding answer the wizard is asked for first, and (no wizard here) reports itself
// closed at once. The play action's toggle must read what the listener hears, not the stream's state
// before a pause's fade has ended, or it pauses again and the music stops by itself.
class PlayerAfterSignInTest : public PlayerModelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerAfterSignInTest, ThePlayActionStartsTheMusicWhateverPlayedBefore)
{
    const bool onboardingAnswered = GetParam();
    runTask(music->preparePlayers(QUrl(media("tone-440.mp3")), {}, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, MusicManager::Source::login));
    music->playMainOnly();
    advance(2500);
    ASSERT_EQ(music->mainStreamPlayer().state(), audio::MusicPlayerState::playing);

    const QJsonObject wizard = onboardingAnswered
        ? QJsonObject{{QStringLiteral("profession"), QStringLiteral("designer")}} : QJsonObject();
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard)));
    vm->appear();
    ASSERT_TRUE(waitUntil([&] { return vm->isDraining() && music->isReady(); }, 20000));
    drainEvents(); // the drain's first check, as the configuration run ends

    if (!onboardingAnswered) {
        // "showOnboarding" first; playback waits for the wizard and the next tick.
        ASSERT_EQ(phase(PlayerPanels::Onboarding), PlayerPanels::Open);
        ASSERT_EQ(queue.actionsQueue().size(), 3);
        EXPECT_FALSE(vm->canShowControls());
        vm->onboardingClosed();
        advance(1000); // "showMainPlayerAndPlay", within the pause's one-second fade
    }
    EXPECT_TRUE(vm->canShowControls());
    EXPECT_EQ(queue.actionsQueue().size(), 1); // "showTooltip" waits for its tick
    advance(5000);
    EXPECT_EQ(music->mainStreamPlayer().state(), audio::MusicPlayerState::playing);
    EXPECT_EQ(music->mainStreamPlayer().stateForUI(), audio::MusicPlayerState::playing);
    EXPECT_FALSE(music->isPaused());
    EXPECT_GT(music->mainStreamPlayer().playerVolume().value_or(0.0f), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Onboarding, PlayerAfterSignInTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "answered" : "notAnswered"; });

// Stop, then play again before the stop's one-second fade has ended: the music comes back.
TEST_F(PlayerModelTest, PlayDuringTheStopsFadeResumes)
{
    startUp();
    advance(1000); // "showMainPlayerAndPlay"
    advance(3000);
    ASSERT_EQ(music->mainStateHeard(), audio::MusicPlayerState::playing);
    vm->stop();
    advance(400);
    EXPECT_EQ(music->mainStateHeard(), audio::MusicPlayerState::paused);
    vm->play();
    advance(4000);
    EXPECT_EQ(music->mainStreamPlayer().state(), audio::MusicPlayerState::playing);
    EXPECT_FALSE(music->isPaused());
    EXPECT_GT(music->mainStreamPlayer().playerVolume().value_or(0.0f), 0.5f);
}

TEST_F(PlayerModelTest, ATickBeforeReadyRunsNothing)
{
    queue.add(std::make_shared<ShowTooltipAction>());
    vm->startActionChecking();
    advance(3000);
    EXPECT_FALSE(queue.currentAction());
    EXPECT_EQ(queue.actionsQueue().size(), 1);
    EXPECT_TRUE(vm->isDraining());
}

TEST_F(PlayerModelTest, TheSleepTimerCountsPausesAndEndsOnce)
{
    timer().startSleepTimer(300);
    EXPECT_FALSE(timer().countdownTimer()); // until the first tick
    advance(100);
    EXPECT_EQ(timer().countdownText(), QStringLiteral("04:59"));
    EXPECT_EQ(count("timer_started"), 1);

    advance(119'900); // 3:00 left
    timer().pauseOrContinueSleepTimer();
    EXPECT_TRUE(timer().isPausedTimer());
    EXPECT_EQ(count("timer_paused"), 1);
    advance(600'000); // far past the first end while paused: nothing ends
    EXPECT_EQ(timer().countdownText(), QStringLiteral("03:00"));
    EXPECT_EQ(count("timer_finished"), 0);
    EXPECT_NE(timer().timerTime(), -1);

    timer().pauseOrContinueSleepTimer();
    EXPECT_EQ(count("timer_continued"), 1);
    advance(179'900);
    EXPECT_EQ(count("timer_finished"), 0);
    advance(100);
    EXPECT_EQ(count("timer_finished"), 1);
    EXPECT_EQ(timer().timerTime(), -1);
    EXPECT_FALSE(timer().countdownTimer());
    EXPECT_FALSE(timer().isTicking());
    advance(600'000);
    EXPECT_EQ(count("timer_finished"), 1);
}

TEST_F(PlayerModelTest, EveryEarlyEndAbortsTheCountdownSoNoFinishFollows)
{
    // The panel's cancel, and the play/stop hotkey.
    for (const bool hotkey : {false, true}) {
        timer().startSleepTimer(60);
        advance(100);
        timer().pauseOrContinueSleepTimer();
        if (hotkey)
            post(NotificationName::stopPlayPlayerHotkey);
        else
            timer().cancelSleepTimer();
        EXPECT_FALSE(timer().isPausedTimer());
        EXPECT_FALSE(scheduler.taskEnds());
        EXPECT_FALSE(music->hasTimerTask());
        EXPECT_FALSE(timer().countdownTimer());
        advance(120'000);
    }
    EXPECT_EQ(count("timer_canceled"), 1);
    EXPECT_EQ(count("timer_finished"), 0);

    // Pause with no countdown does nothing at all.
    const int continued = count("timer_continued");
    timer().pauseOrContinueSleepTimer();
    EXPECT_EQ(count("timer_continued"), continued);
    EXPECT_FALSE(timer().isPausedTimer());
    EXPECT_TRUE(music->isPaused());
}

TEST_F(PlayerModelTest, TheCountdownTextNeverGoesBelowZero)
{
    EXPECT_EQ(SleepTimerModel::durationText(-75), QStringLiteral("00:00"));
    EXPECT_EQ(SleepTimerModel::durationText(3599), QStringLiteral("59:59"));
    EXPECT_EQ(SleepTimerModel::durationText(3600), QStringLiteral("01:00:00"));
}

// A panel's life: opening (shown, not dimmed), open (its backdrop dimmed), closing (undimmed), closed
// after the backdrop's fade; the mixer goes at once.
TEST_F(PlayerModelTest, PanelsOpenFromTheBarCloseInTwoStepsAndWaitOutACrossfade)
{
    PlayerPanels &panels = *vm->panels();
    EXPECT_EQ(panels.panel(), PlayerPanels::None);
    vm->openMixer();
    EXPECT_EQ(phase(PlayerPanels::Mixer), PlayerPanels::Opening);
    vm->closeMixer(); // the mixer goes at once
    EXPECT_EQ(phase(PlayerPanels::Mixer), PlayerPanels::Closed);
    EXPECT_EQ(panels.panel(), PlayerPanels::None);
    // One panel at a time: a panel opened over another takes its place (the mixer at once, the
    // others after their fade).
    vm->openMixer();
    vm->openPulse();
    EXPECT_EQ(phase(PlayerPanels::Mixer), PlayerPanels::Closed);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Opening);
    vm->openTimer();
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closing);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Opening);
    EXPECT_EQ(panels.panel(), PlayerPanels::Timer);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closed);
    panels.backdropDimmed(PlayerPanels::Timer);
    EXPECT_EQ(panels.phase(), PlayerPanels::Open);
    vm->closeTimer();
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs - 1);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closing);
    advance(1);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
    EXPECT_EQ(panels.panel(), PlayerPanels::None);

    // Opened again within the fade: the earlier close does not take it away.
    vm->openPulse();
    panels.backdropDimmed(PlayerPanels::Pulse);
    vm->closePulse();
    vm->openPulse(); // the bar's toggle removes a shown panel at once
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closed);
    vm->openPulse();
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Opening);
    // A click on the backdrop: undimmed at once, gone after the fade (the mixer at once).
    panels.backdropDimmed(PlayerPanels::Pulse);
    panels.backdropUndimmed(PlayerPanels::Pulse);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closing);
    panels.backdropHidden(PlayerPanels::Pulse);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closed);
    vm->openMixer();
    panels.backdropDimmed(PlayerPanels::Mixer);
    panels.backdropUndimmed(PlayerPanels::Mixer);
    EXPECT_EQ(phase(PlayerPanels::Mixer), PlayerPanels::Closed);

    recorded.client->clear();
    music->setIsCrossfading(true);
    vm->openLayers();
    vm->openMixer();
    vm->openPulse();
    vm->refresh();
    vm->play();
    vm->stop();
    vm->switchTemperatureUnit();
    EXPECT_EQ(panels.panel(), PlayerPanels::None);
    EXPECT_TRUE(recorded.names().filter(QRegularExpression(QStringLiteral("^(refresh|play|pause|pulse_icon_clicked|temp_units)$"))).isEmpty());
    EXPECT_FALSE(vm->dragVolume(0, -50, 100));

    // Closing the layer panel clears the crossfade flag.
    music->setIsCrossfading(false);
    vm->openLayers();
    music->setIsCrossfading(true);
    vm->closeLayers();
    EXPECT_FALSE(music->isCrossfading());
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closed);
}

TEST_F(PlayerModelTest, MenuShortcutsActOnlyOnceReadyAndIgnoreACrossfade)
{
    post(NotificationName::openCloseLayersShortcut);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closed); // the bottom bar is not there yet
    startUp();
    music->setIsCrossfading(true);
    post(NotificationName::openCloseLayersShortcut);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Opening);
    post(NotificationName::openCloseLayersShortcut);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closed);
    // The menu's timer over the layer panel: the layers make way.
    post(NotificationName::openCloseLayersShortcut);
    post(NotificationName::openCloseTimerShortcut);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closing);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Opening);
}

// The layer panel's volumes reach the backend however the panel goes, once per closing.
TEST_F(PlayerModelTest, EveryWayTheLayerPanelClosesPushesTheSettingsOnce)
{
    startUp();
    advance(1000);
    ASSERT_FALSE(layers->selectedLayerModels().isEmpty());
    PlayerPanels &panels = *vm->panels();
    const auto pushes = [&] { return standin->requests(QStringLiteral("/user/update")).size(); };
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"its close button", [&] { vm->closeLayers(); }},
        {"the menu's key", [&] { post(NotificationName::openCloseLayersShortcut); }},
        {"the bar's toggle", [&] { vm->openLayers(); }},
        {"the backdrop", [&] { panels.backdropUndimmed(PlayerPanels::Layers); }},
        {"another panel opening", [&] { vm->openMixer(); }},
    };
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        vm->openLayers();
        panels.backdropDimmed(PlayerPanels::Layers);
        ASSERT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Open);
        const auto before = pushes();
        close();
        EXPECT_TRUE(waitUntil([&] { drainEvents(); return pushes() == before + 1; }));
        advance(PlayerPanels::kCloseDelayMs);
        EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closed);
        vm->closeMixer();
        drainEvents();
        EXPECT_EQ(pushes(), before + 1);
    }
}

TEST_F(PlayerModelTest, TheRefreshModalOpensAndClosesAfterItsFade)
{
    vm->refresh();
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Opening);
    EXPECT_EQ(count("refresh"), 1);
    EXPECT_EQ(count("user_refresh_modal"), 1);
    vm->panels()->backdropDimmed(PlayerPanels::Refresh);
    vm->refreshClosed();
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Closed);
}

TEST_F(PlayerModelTest, TheLocationCheckFollowsTheListenersAnswer)
{
    // Not asked yet: the question shows; a refusal opens the permission popup.
    vm->checkLocation();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return vm->location()->showLocationConsent(); }));
    vm->location()->answerLocationConsent(false);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return vm->location()->showLocationPermissionRequired(); }));
    EXPECT_FALSE(vm->location()->showMacLocationUsagePopup());
    vm->location()->locationPermissionLater();
    EXPECT_FALSE(vm->location()->showLocationPermissionRequired());

    // Allowed, same place as stored: the information popup, no refresh.
    defaults.setString(sv::settings::user::locationAuthorization.key(), QStringLiteral("authorized"));
    config.setLatitude(52.52);
    config.setLongitude(13.405);
    vm->checkLocation();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return vm->location()->showMacLocationUsagePopup(); }));
    EXPECT_FALSE(vm->location()->showLocationPermissionRequired());
    vm->location()->dismissLocationInfo();

    // Allowed, a new place: a new track (playback is ready and playing).
    startUp();
    advance(1000);
    ASSERT_FALSE(music->isPaused());
    source->position = platform::GeoPosition{48.85, 2.35};
    const int refreshes = count("refresh");
    vm->checkLocation();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return count("refresh") == refreshes + 1; }));
    EXPECT_FALSE(vm->location()->showMacLocationUsagePopup());
}

TEST_F(PlayerModelTest, TheUnitSwitchStoresTheUnitAndReportsIt)
{
    scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true)));
    const bool before = config.usesMetricSystem();
    vm->switchTemperatureUnit();
    EXPECT_EQ(config.usesMetricSystem(), !before);
    const QStringList names = recorded.names();
    const qsizetype clicked = names.indexOf(QStringLiteral("location_clicked"));
    ASSERT_GE(clicked, 0);
    EXPECT_EQ(names.value(clicked + 1), QStringLiteral("temp_units"));
    const auto units = recorded.events(QStringLiteral("temp_units"));
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0].properties->value(QStringLiteral("value")).toString(),
              before ? QStringLiteral("f") : QStringLiteral("c"));
}

TEST_F(PlayerModelTest, TheVolumeDragMovesByTheControlsHeightAndClamps)
{
    music->mainPlayer().setVolume(0.2f);
    drainEvents();
    int told = 0; // one step comes back once, as "soundscape volume is changed"
    QObject::connect(vm.get(), &PlayerViewModel::volumesChanged, vm.get(), [&] { ++told; });
    ASSERT_TRUE(vm->dragVolume(100, 50, 100)); // up by half the height
    drainEvents();
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(vm->mainVolume(), double(0.7f));
    EXPECT_FLOAT_EQ(music->mainStreamPlayer().volume(), 0.7f);
    EXPECT_EQ(vm->persantageVolume(), QStringLiteral("70%"));
    EXPECT_TRUE(vm->isPressingVolume());
    vm->dragVolume(100, -400, 100); // far above the top
    EXPECT_EQ(vm->persantageVolume(), QStringLiteral("100%"));
    vm->dragVolume(100, 900, 100); // measured from the last step, far below
    EXPECT_EQ(vm->persantageVolume(), QStringLiteral("0%"));
    EXPECT_FALSE(vm->dragVolume(100, 50, 0)); // a zero-size control changes nothing
    EXPECT_FALSE(vm->dragVolume(100, std::nan(""), 100));
    EXPECT_FLOAT_EQ(music->mainStreamPlayer().volume(), 0.0f);
    vm->endVolumeDrag();
    EXPECT_FALSE(vm->isPressingVolume());
}

TEST_F(PlayerModelTest, WaveHelpersAndTrackNames)
{
    EXPECT_DOUBLE_EQ(DesignMath::waveOpacity(0.0), 0.2);
    EXPECT_DOUBLE_EQ(DesignMath::waveOpacity(0.3), 0.6);
    EXPECT_DOUBLE_EQ(DesignMath::waveOpacity(0.9), 1.0);
    const auto ys = DesignMath::generateYValues(0.25, 5, 0.7, 100);
    ASSERT_EQ(ys.size(), 5);
    for (const auto &y : ys) {
        EXPECT_GE(y.toDouble(), 30.0);
        EXPECT_LE(y.toDouble(), 80.0);
    }
    EXPECT_TRUE(DesignMath::generateYValues(-1, 5, 0.7, 100).isEmpty());
    EXPECT_EQ(DesignMath::generateYValues(0.25, 5, 0.7, 0).size(), 5); // a flat line at 0
    EXPECT_EQ(trackName(987654), QStringLiteral("Track 987654"));
}

// The settings push when the layer panel closes, and the layer wave: both follow the first selected
// layer. A selected layer that has no player yet keeps the listener's saved layer volume (not 0), and
// its wave stays flat until the player comes.
TEST_F(PlayerModelTest, TheFirstSelectedLayerDrivesTheSettingsPushAndTheLayerWave)
{
    startUp();
    advance(1000);
    for (const qint64 id : {102, 103, 104, 105})
        runTask(music->addLayerPlayer(id));
    // Four players sound: a newly selected layer is refused a player until they have faded out.
    runTask(layers->selectLayerTrack(106));
    waitForCoordinator();
    ASSERT_EQ(selectedIds(), QList<qint64>{106});
    ASSERT_EQ(music->layerPlayer().player(106), nullptr);

    SoundWavesModel waves(screens);
    EXPECT_EQ(waves.layerVolume(), 0.0);
    EXPECT_EQ(waves.layerColor(), layers->selectedLayerModels().first().color);

    config.setLayerVolume(0.35f);
    vm->openLayers();
    const auto before = standin->requests(QStringLiteral("/user/update")).size();
    vm->closeLayers();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return standin->requests(QStringLiteral("/user/update")).size() > before; }));
    const QJsonObject sent =
        standin->requests(QStringLiteral("/user/update")).last().json().value(QStringLiteral("user_update")).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("user_layer_sonvale")).toVariant().toLongLong(), 106);
    EXPECT_NEAR(sent.value(QStringLiteral("last_layer_vol")).toDouble(), 0.35, 1e-6);
    EXPECT_NEAR(config.layerVolume(), 0.35, 1e-6);

    // Once its player sounds, the wave shows the layer at the player's volume.
    for (int i = 0; i < 40 && !music->layerPlayer().player(106); ++i)
        advance(100);
    ASSERT_NE(music->layerPlayer().player(106), nullptr);
    platform::NotificationCenter::defaultCenter().post(NotificationName::layerVolumeChanged);
    EXPECT_DOUBLE_EQ(waves.layerVolume(), double(music->layerPlayer().player(106)->volume()));
}

// The sound-wave band follows the volumes the listener sets through the settings, once they are
// announced (on the next turn).
TEST_F(PlayerModelTest, TheWavesFollowTheVolumesSetThroughTheSettings)
{
    startUp();
    const qint64 first = layers->selectedLayerModels().first().id;
    ASSERT_TRUE(waitUntil([&] { advance(100); return music->layerPlayer().player(first) != nullptr; }, 20000));
    SoundWavesModel waves(screens);
    int told = 0;
    QObject::connect(&waves, &SoundWavesModel::volumesChanged, &waves, [&] { ++told; });

    settings->setSoundscapeVolume(0.3f);
    settings->setWeatherVolume(0.2f);
    settings->setLayerVolume(first, 0.45f);
    EXPECT_EQ(told, 0);
    drainEvents();
    EXPECT_EQ(told, 3);
    EXPECT_DOUBLE_EQ(waves.mainVolume(), double(0.3f));
    EXPECT_DOUBLE_EQ(waves.weatherVolume(), double(0.2f));
    EXPECT_DOUBLE_EQ(waves.layerVolume(), double(0.45f));
}

// Each of the screen's models checks the services it needs as it is made: one missing ends the process,
// naming it. The tips alone may be absent: no tips are shown then.
TEST_F(PlayerModelTest, AModelMadeWithoutAServiceItNeedsEndsTheProcessNamingIt)
{
    const struct {
        const char *name;
        std::function<void(ScreenServices &)> drop;
        std::function<void(const ScreenServices &)> make;
        const char *named;
    } rows[] = {
        {"player without the settings", [](ScreenServices &s) { s.settings = nullptr; },
         [](const ScreenServices &s) { PlayerViewModel vm(s); }, "Built without the listener's settings"},
        {"player without the start-up", [](ScreenServices &s) { s.startup = nullptr; },
         [](const ScreenServices &s) { PlayerViewModel vm(s); }, "Built without the start-up coordinator"},
        {"waves without the settings", [](ScreenServices &s) { s.settings = nullptr; },
         [](const ScreenServices &s) { SoundWavesModel waves(s); }, "Built without the listener's settings"},
        {"waves without the layers", [](ScreenServices &s) { s.layer = nullptr; },
         [](const ScreenServices &s) { SoundWavesModel waves(s); }, "Built without the layer manager"},
    };
    for (const auto &row : rows) {
        ScreenServices missing = screens;
        row.drop(missing);
        EXPECT_DEATH(row.make(missing), row.named) << row.name;
    }

    ScreenServices noTips = screens;
    noTips.tips = nullptr;
    PlayerViewModel withoutTips(noTips);
    EXPECT_TRUE(withoutTips.activeTips().isEmpty());
}

// Signing out from the player screen (a deactivated account, the account screen's logout): one
// operation ends the session whatever plays, with the timer running and the tips seen.
TEST_F(PlayerModelTest, SigningOutEndsTheSessionInOneOperation)
{
    startUp();
    advance(1000); // "showMainPlayerAndPlay"
    ASSERT_FALSE(music->isPaused());
    timer().startSleepTimer(300);
    ASSERT_TRUE(music->hasTimerTask());
    TipManager tipManager(defaults);
    tipManager.dismiss(TipManager::Tip::mixer);
    config.setUsesMetricSystem(true);
    ASSERT_TRUE(music->session().has_value());

    SessionManager session({auth.get(), music.get(), &tipManager, &config, recorded.manager});
    recorded.client->clear();
    runTask(session.signOut());
    EXPECT_FALSE(config.isUserSignedIn());
    EXPECT_FALSE(store->holdsSession());
    EXPECT_FALSE(music->hasTimerTask());
    EXPECT_TRUE(tipManager.shownTips().isEmpty());
    EXPECT_FALSE(config.usesMetricSystem());
    EXPECT_FALSE(music->session().has_value());
    // The analytics identity is reset before "logout" is sent, so the event belongs to the new one.
    const QStringList ops = recorded.client->ops();
    const qsizetype reset = ops.indexOf(QStringLiteral("reset"));
    ASSERT_GE(reset, 0);
    EXPECT_EQ(recorded.names(), QStringList{QStringLiteral("logout")});
    EXPECT_GT(ops.lastIndexOf(QStringLiteral("track")), reset);
    // Every player fades out.
    EXPECT_TRUE(waitUntil([&] { step(100); return music->isPaused(); }, 20000));
}
