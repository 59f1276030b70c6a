// The layer panel's, the mixer's and the pulse panel's models over the real managers, signed in at the
// stand-in, on the manual clock.
#include "CoordinatorFixture.h"

#include "appcore/CoreTypes.h"
#include "appcore/ScreenServices.h"
#include "core/NotificationNames.h"
#include "panels/PlayerLayerViewModel.h"
#include "panels/PlayerMixerViewModel.h"
#include "panels/PulsePanelModel.h"
#include "platform/NotificationCenter.h"
#include "audio/players/CrossfadeMusicPlayer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace sv::test {
namespace {

class PanelsTest : public CoordinatorTest {
protected:
    ScreenServices services()
    {
        ScreenServices s;
        s.player = music.get();
        s.layer = layers.get();
        s.configuration = &config;
        s.defaults = &defaults;
        s.settings = settings.get();
        s.analytics = recorded.manager;
        return s;
    }

    void advance(qint64 ms)
    {
        clock.clock.advance(ms);
        drainEvents();
    }

    // The catalogue is grouped on a later turn.
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        drainEvents();
    }

    // Nothing of a test may still fetch when its services go.
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([&] {
            waitForCoordinator();
            return layers->layerIdsInProgressCache().isEmpty() && !music->hasRequestInFlight();
        }, 30000));
        CoordinatorTest::TearDown();
    }

    // Selects `ids` in order, the first replacing the selection, and waits for the fetches.
    void select(const QList<qint64> &ids)
    {
        runTask(layers->selectLayerTrack(ids.first()));
        for (qsizetype i = 1; i < ids.size(); ++i)
            runTask(layers->addLayerTrack(ids.at(i)));
        waitForCoordinator();
        ASSERT_EQ(selectedIds(), ids);
    }

    QStringList tileIds(const PlayerLayerViewModel &vm) const
    {
        QStringList ids;
        for (int row = 0; row < vm.tiles()->count(); ++row)
            ids.append(vm.tiles()->value(row, "layerId").toString());
        return ids;
    }

    QVariant tileValue(const PlayerLayerViewModel &vm, const QString &id, const char *role) const
    {
        for (int row = 0; row < vm.tiles()->count(); ++row)
            if (vm.tiles()->value(row, "layerId").toString() == id)
                return vm.tiles()->value(row, role);
        return {};
    }

    QList<QJsonObject> updates() const
    {
        QList<QJsonObject> bodies;
        for (const auto &request : standin->requests(QStringLiteral("/user/update")))
            bodies.append(request.json().value(QStringLiteral("user_update")).toObject());
        return bodies;
    }

    bool waitForUpdates(qsizetype count)
    {
        return waitUntil([&] { drainEvents(); return updates().size() >= count; });
    }
};

// A grid click replaces one layer at once; with several playing it asks first, and only a confirmation
// replaces them. Closing the question or clicking its backdrop keeps the selection.
TEST_F(PanelsTest, GridClicksReplaceOneLayerAndAskBeforeReplacingSeveral)
{
    PlayerLayerViewModel vm(services());
    vm.categoryTapped(QStringLiteral("1"));
    vm.tileTapped(101); // nothing selected: it becomes the only one
    waitForCoordinator();
    EXPECT_EQ(selectedIds(), QList<qint64>{101});
    EXPECT_FALSE(vm.showChangeLayerPopup());

    select({101, 102, 103});
    vm.categoryTapped(QStringLiteral("1"));
    vm.tileTapped(101);
    EXPECT_TRUE(vm.showChangeLayerPopup());
    EXPECT_EQ(selectedIds(), (QList<qint64>{101, 102, 103}));

    // It dims its backdrop 0.3 s after it appears. Closed: the selection stays and the waiting layer is
    // forgotten; the popup leaves after its fade.
    EXPECT_FALSE(vm.isPresentedChangeLayerPopup());
    advance(PlayerLayerViewModel::kPopupDelayMs);
    EXPECT_TRUE(vm.isPresentedChangeLayerPopup());
    vm.cancelChangeLayer();
    EXPECT_FALSE(vm.isPresentedChangeLayerPopup());
    EXPECT_FALSE(vm.selectedLayer().has_value());
    EXPECT_TRUE(vm.showChangeLayerPopup());
    advance(PlayerLayerViewModel::kPopupDelayMs);
    EXPECT_FALSE(vm.showChangeLayerPopup());
    waitForCoordinator();
    EXPECT_EQ(selectedIds(), (QList<qint64>{101, 102, 103}));

    // The backdrop: nothing selected, the waiting layer kept.
    vm.tileTapped(101);
    advance(PlayerLayerViewModel::kPopupDelayMs);
    vm.popupBackdropTapped();
    EXPECT_FALSE(vm.isPresentedChangeLayerPopup());
    advance(PlayerLayerViewModel::kPopupDelayMs);
    EXPECT_FALSE(vm.showChangeLayerPopup());
    EXPECT_TRUE(vm.selectedLayer().has_value());
    EXPECT_EQ(selectedIds(), (QList<qint64>{101, 102, 103}));

    // Confirmed: the clicked layer replaces all three once its files are here.
    vm.tileTapped(111);
    vm.confirmChangeLayer();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return selectedIds() == QList<qint64>{111}; }, 20000));
    advance(PlayerLayerViewModel::kPopupDelayMs);
    EXPECT_FALSE(vm.showChangeLayerPopup());
    EXPECT_EQ(recorded.events(QStringLiteral("layer_changed")).isEmpty(), false);
}

// The add button shows only while fewer than three layers play, the remove button only on a playing
// layer while two or more do, so the last layer cannot be removed from the grid.
TEST_F(PanelsTest, AddAndRemoveFollowTheLayerLimits)
{
    PlayerLayerViewModel vm(services());
    select({101});
    layers->setSelectedCategory(std::nullopt); // every layer is listed
    ASSERT_GE(vm.tiles()->count(), 4);
    EXPECT_FALSE(tileValue(vm, QStringLiteral("101"), "canRemove").toBool());
    EXPECT_TRUE(tileValue(vm, QStringLiteral("102"), "canAdd").toBool());

    vm.addTapped(102);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return selectedIds().size() == 2 && !vm.busy(); }, 20000));
    vm.addTapped(103);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return selectedIds().size() == 3 && !vm.busy(); }, 20000));
    ASSERT_EQ(selectedIds(), (QList<qint64>{101, 102, 103}));
    EXPECT_FALSE(tileValue(vm, QStringLiteral("104"), "canAdd").toBool());
    EXPECT_TRUE(tileValue(vm, QStringLiteral("101"), "canRemove").toBool());
    EXPECT_EQ(tileValue(vm, QStringLiteral("101"), "ringColor").value<QColor>(),
              layers->categoryOfLayer(101).color); // no category selected: the layer's own

    vm.removeTapped(103);
    vm.removeTapped(102);
    EXPECT_EQ(selectedIds(), QList<qint64>{101});
    EXPECT_FALSE(tileValue(vm, QStringLiteral("101"), "canRemove").toBool());
}

// While any layer's files are being fetched, the grid refuses every click.
TEST_F(PanelsTest, AFetchInProgressRefusesTheGridsClicks)
{
    PlayerLayerViewModel vm(services());
    select({101});
    layers->setSelectedCategory(std::nullopt);
    const QList<qint64> favourites = layers->favoriteLayers();
    // The fetch begins at once and ends only on a later turn.
    auto fetch = layers->addLayerTrack(105);
    ASSERT_TRUE(vm.busy());
    vm.tileTapped(104);
    vm.badgeTapped(104);
    vm.detailTapped(104);
    vm.favoriteTapped(104);
    vm.removeTapped(101);
    EXPECT_EQ(vm.detailLayerId(), 0);
    EXPECT_EQ(layers->favoriteLayers(), favourites);
    EXPECT_EQ(vm.blinkingId(), 0);
    EXPECT_TRUE(recorded.events(QStringLiteral("layer_info_clicked")).isEmpty());
    runTask(std::move(fetch));
    waitForCoordinator();
    EXPECT_FALSE(vm.busy());
    EXPECT_EQ(selectedIds(), (QList<qint64>{101, 105}));
}

// Favourites: the heart toggles, the "0" category lists exactly the favourites in catalogue order.
TEST_F(PanelsTest, FavouritesFillTheFavouritesCategory)
{
    PlayerLayerViewModel vm(services());
    vm.categoryTapped(QStringLiteral("0"));
    EXPECT_EQ(vm.tiles()->count(), 0);
    vm.favoriteTapped(104);
    vm.favoriteTapped(102);
    EXPECT_EQ(tileIds(vm), (QStringList{QStringLiteral("102"), QStringLiteral("104")}));
    EXPECT_TRUE(tileValue(vm, QStringLiteral("102"), "isFavorite").toBool());
    vm.favoriteTapped(104);
    EXPECT_EQ(tileIds(vm), QStringList{QStringLiteral("102")});

    // The detail page shows the heart, and an id the catalogue lacks shows without tags.
    PlayerLayerSelectedViewModel detail(services());
    detail.setLayerId(102);
    EXPECT_TRUE(detail.isFavorite());
    EXPECT_FALSE(detail.tags().isEmpty());
    EXPECT_FALSE(detail.sliderEnabled());
    detail.toggleFavorite();
    EXPECT_FALSE(detail.isFavorite());
    detail.setLayerId(999);
    EXPECT_TRUE(detail.tags().isEmpty());
    detail.appear();
    EXPECT_EQ(detail.volume(), 0.0);
}

// The detail page and the grid's calls take a layer id past 32 bits whole, as the favourites sent show.
TEST_F(PanelsTest, ALargeLayerIdReachesTheDetailPageAndTheFavouritesWhole)
{
    constexpr qint64 large = 5'000'000'101;
    PlayerLayerSelectedViewModel detail(services());
    detail.setLayerId(large);
    EXPECT_EQ(detail.layerId(), large);
    EXPECT_EQ(detail.layerText(), QStringLiteral("5000000101"));
    detail.toggleFavorite();
    EXPECT_TRUE(detail.isFavorite());
    EXPECT_EQ(layers->favoriteLayers(), QList<qint64>{large});
    PlayerLayerViewModel vm(services());
    vm.detailTapped(large);
    EXPECT_EQ(vm.detailLayerId(), large);
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        const auto bodies = updates();
        return std::any_of(bodies.begin(), bodies.end(), [](const QJsonObject &body) {
            return body.value(QStringLiteral("fav_envs_v2")).toArray() == QJsonArray{large};
        });
    }));
}

// The column choice is stored under "colomnCount" and read back after a restart.
TEST_F(PanelsTest, TheColumnChoiceSurvivesARestart)
{
    {
        PlayerLayerViewModel vm(services());
        EXPECT_EQ(vm.colomnAmount(), 3);
        vm.setColomnAmount(2);
    }
    defaults.sync();
    platform::UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(reopened.integer(QStringLiteral("colomnCount")), 2);
    UserSettings restarted({music.get(), layers.get(), &config, &reopened});
    ScreenServices s = services();
    s.defaults = &reopened;
    s.settings = &restarted;
    PlayerLayerViewModel vm(s);
    EXPECT_EQ(vm.colomnAmount(), 2);
}

// Opening focuses the first selected layer's category; the rows show the players' volumes, one layer
// as well as several; the selection is stored however the panel goes.
TEST_F(PanelsTest, TheRowsShowThePlayersVolumesAndTheSelectionIsStoredOnLeaving)
{
    select({101});
    ASSERT_TRUE(waitUntil([&] { step(100); return music->layerPlayer().player(101) != nullptr; }, 20000));
    music->layerPlayer().setVolume(101, 0.4f);
    layers->setSelectedCategory(std::nullopt);
    {
        PlayerLayerViewModel vm(services());
        QStringList scrolled;
        QObject::connect(&vm, &PlayerLayerViewModel::scrollRequested, [&](qint64 id) { scrolled.append(QString::number(id)); });
        vm.appear();
        drainEvents();
        EXPECT_EQ(layers->selectedCategoryId(), QStringLiteral("1"));
        EXPECT_EQ(scrolled, QStringList{QStringLiteral("101")});
        ASSERT_EQ(vm.layerVolumeInfos().size(), 1);
        EXPECT_FLOAT_EQ(vm.selectedLayers()->value(0, "volume").toFloat(), 0.4f);

        // A row's slider sets the player and its entry.
        vm.setLayerVolume(101, 0.7);
        EXPECT_FLOAT_EQ(music->layerPlayer().player(101)->volume(), 0.7f);
        EXPECT_FLOAT_EQ(vm.selectedLayers()->value(0, "volume").toFloat(), 0.7f);
        // A row whose id is not a layer changes nothing.
        vm.rowTapped(0);
        drainEvents();
        EXPECT_EQ(scrolled.size(), 1);

        // A second selected layer whose player is not there yet takes the last player's volume.
        layers->appendSelectedLayer(102, QStringLiteral("file:///102_1200.jpg"));
        ASSERT_EQ(music->layerPlayer().player(102), nullptr);
        platform::NotificationCenter::defaultCenter().post(NotificationName::layerVolumeChanged);
        EXPECT_EQ(vm.layerVolumeInfos().size(), 2);
        EXPECT_FLOAT_EQ(vm.selectedLayers()->value(1, "volume").toFloat(), 0.7f);
        platform::NotificationCenter::defaultCenter().post(NotificationName::layerVolumeChanged);
        EXPECT_EQ(vm.layerVolumeInfos().size(), 2);
        // Hidden without its close button (the menu's shortcut): the selection is stored all the same.
    }
    EXPECT_EQ(config.selectedLayers(), (QList<qint64>{101, 102}));
    EXPECT_EQ(defaults.integerList(QStringLiteral("selectedLayers")), (QList<qint64>{101, 102}));
    EXPECT_EQ(recorded.events(QStringLiteral("layers_opened")).size(), 1);
    EXPECT_EQ(recorded.events(QStringLiteral("layers_closed")).size(), 1);
}

// The random button picks a category other than the favourites and a layer of it, and plays it unless
// it already plays.
TEST_F(PanelsTest, TheRandomButtonPlaysALayerOfARandomCategory)
{
    PlayerLayerViewModel vm(services());
    vm.randomTapped();
    // The selection the listener had is replaced in a later turn: wait for one of the layers the chosen
    // category lists.
    const auto listed = [&] {
        for (const auto &layer : layers->layersForSelectedCategory())
            if (layer.id == selectedIds().first())
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        return selectedIds().size() == 1 && !vm.busy() && listed();
    }, 20000)) << selectedIds().size();
    EXPECT_NE(layers->selectedCategoryId(), QStringLiteral("0"));
}

// Mixer: a burst of moves sends one push 2.0 s after the last one, with the first selected layer and
// its volume; a weather move switches weather sync on 0.3 s after the last move, once.
TEST_F(PanelsTest, TheMixerPushesOnceAfterTheLastMoveAndSwitchesWeatherSyncOn)
{
    select({101});
    ASSERT_TRUE(waitUntil([&] { step(100); return music->layerPlayer().player(101) != nullptr; }, 20000));
    config.setEnableWeatherSync(false);
    int syncPosts = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().observe(NotificationName::weatherSyncToggleChanged, &context,
                                                          [&](const QVariantMap &) { ++syncPosts; });
    const qsizetype before = updates().size();
    PlayerMixerViewModel mixer(services());
    mixer.appear();
    for (int i = 0; i < 25; ++i) { // five seconds of dragging
        mixer.setSoundscapeVolume(0.2 + i * 0.01);
        advance(200);
    }
    EXPECT_DOUBLE_EQ(mixer.soundscapeVolume(), double(music->mainPlayer().player().volume()));
    mixer.setLayerVolume(101, 0.3);
    advance(1900);
    mixer.setWeatherVolume(0.6);
    advance(299);
    EXPECT_FALSE(config.enableWeatherSync());
    advance(1);
    EXPECT_TRUE(config.enableWeatherSync());
    EXPECT_EQ(syncPosts, 1);
    advance(1699);
    EXPECT_EQ(updates().size(), before);
    advance(1);
    ASSERT_TRUE(waitForUpdates(before + 1));
    advance(5000);
    EXPECT_EQ(updates().size(), before + 1);
    const QJsonObject sent = updates().last();
    EXPECT_EQ(sent.value(QStringLiteral("user_layer_sonvale")).toInt(), 101);
    EXPECT_NEAR(sent.value(QStringLiteral("last_main_vol")).toDouble(), 0.44, 1e-5);
    EXPECT_NEAR(sent.value(QStringLiteral("last_layer_vol")).toDouble(), 0.3, 1e-5);
    EXPECT_NEAR(sent.value(QStringLiteral("last_weather_vol")).toDouble(), 0.6, 1e-5);
    EXPECT_TRUE(sent.value(QStringLiteral("weather_sync")).toBool());
    EXPECT_NEAR(config.trackVolume(), 0.44, 1e-5);
    EXPECT_NEAR(config.weatherVolume(), 0.6, 1e-5);
}

// A move made less than 2.0 s before the mixer closes is stored and sent when it closes; a first
// layer without a player keeps the stored layer volume instead of zero; a removal stores the selection.
TEST_F(PanelsTest, ClosingTheMixerSendsThePendingPushWithTheStoredLayerVolume)
{
    select({101, 102});
    config.setLayerVolume(0.55f);
    const qsizetype before = updates().size();
    {
        PlayerMixerViewModel mixer(services());
        mixer.appear();
        EXPECT_EQ(mixer.layerCount(), 2);
        mixer.removeLayer(102);
        EXPECT_EQ(defaults.integerList(QStringLiteral("selectedLayers")), QList<qint64>{101});
        mixer.setSoundscapeVolume(0.25);
        advance(1000);
        EXPECT_TRUE(mixer.isSettingsUpdatePending());
        EXPECT_TRUE(settings->isPushPending()); // the listener's settings hold the one delayed push
        // A new first layer whose player comes only on a later turn: the push must not store silence.
        layers->selectSingleLayer(106, QStringLiteral("file:///106_1200.jpg"));
        ASSERT_EQ(music->layerPlayer().player(106), nullptr);
    }
    EXPECT_FALSE(settings->isPushPending()); // sent when the panel went, not 2.0 s later
    ASSERT_TRUE(waitForUpdates(before + 1));
    const QJsonObject sent = updates().last();
    EXPECT_EQ(sent.value(QStringLiteral("user_layer_sonvale")).toInt(), 106);
    EXPECT_NEAR(sent.value(QStringLiteral("last_main_vol")).toDouble(), 0.25, 1e-5);
    EXPECT_NEAR(sent.value(QStringLiteral("last_layer_vol")).toDouble(), 0.55, 1e-5);
    EXPECT_NEAR(config.layerVolume(), 0.55, 1e-5);
    EXPECT_EQ(recorded.events(QStringLiteral("mixer_opened")).size(), 1);
    EXPECT_EQ(recorded.events(QStringLiteral("mixer_closed")).size(), 1);
}

// The pulse panel: the arrows wrap round the nine presets, the preset tile steps through its speeds,
// and stop silences and holds the pulse.
TEST_F(PanelsTest, PulsePresetsAndSpeedsStepAndStopHoldsThePulse)
{
    PulseViewModel pulseModel(beats, pulse, recorded.manager);
    PulsePanelModel panel;
    panel.setViewModel(&pulseModel);
    panel.appear();
    drainEvents();
    EXPECT_EQ(pulseModel.volume(), 0.5f); // a silent player opens at half volume
    ASSERT_EQ(pulseModel.selectedItemTitle(), QStringLiteral("A"));
    panel.step(false);
    EXPECT_EQ(pulseModel.selectedItemTitle(), QStringLiteral("I"));
    panel.step(true);
    EXPECT_EQ(pulseModel.selectedItemTitle(), QStringLiteral("A"));

    QStringList speeds;
    for (int i = 0; i < 4; ++i) {
        speeds.append(pulseModel.selectedItem()->files.at(pulseModel.selectedPulseSpeedIndex()).title);
        panel.selectPreset();
    }
    EXPECT_EQ(speeds, (QStringList{QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("3x"), QStringLiteral("1x")}));
    panel.selectSpeed(2);
    EXPECT_EQ(pulseModel.selectedPulseSpeedIndex(), 2);
    int selectedSpeeds = 0;
    for (int row = 0; row < panel.speeds()->count(); ++row)
        selectedSpeeds += panel.speeds()->value(row, "isSelected").toBool() ? 1 : 0;
    EXPECT_EQ(selectedSpeeds, 1);

    panel.stop();
    EXPECT_EQ(pulseModel.volume(), 0.0f);
    EXPECT_FALSE(beats.canPlay);
}

// Each panel's model checks the services it needs as it is made: one missing ends the process,
// naming it. The pulse panel's model is made on the pulse player of the set it is handed.
TEST_F(PanelsTest, APanelModelMadeWithoutAServiceItNeedsEndsTheProcessNamingIt)
{
    ScreenServices all = services();
    all.beatsPlayer = &beats;
    all.pulseAnalytics = &pulse;
    coreqml::ScreenPulseViewModel pulseModel(all);
    EXPECT_EQ(&pulseModel.player(), &beats);

    const struct {
        const char *name;
        std::function<void(ScreenServices &)> drop;
        std::function<void(const ScreenServices &)> make;
        const char *named;
    } rows[] = {
        {"layer panel", [](ScreenServices &s) { s.layer = nullptr; },
         [](const ScreenServices &s) { PlayerLayerViewModel vm(s); }, "Built without the layer manager"},
        {"layer detail", [](ScreenServices &s) { s.settings = nullptr; },
         [](const ScreenServices &s) { PlayerLayerSelectedViewModel vm(s); }, "Built without the listener's settings"},
        {"mixer", [](ScreenServices &s) { s.configuration = nullptr; },
         [](const ScreenServices &s) { PlayerMixerViewModel vm(s); }, "Built without the configuration"},
        {"pulse panel", [](ScreenServices &s) { s.beatsPlayer = nullptr; },
         [](const ScreenServices &s) { coreqml::ScreenPulseViewModel vm(s); }, "Built without the pulse player"},
    };
    for (const auto &row : rows) {
        ScreenServices missing = all;
        row.drop(missing);
        EXPECT_DEATH(row.make(missing), row.named) << row.name;
    }
}

} // namespace
} // namespace sv::test
