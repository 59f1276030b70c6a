// The listener's settings over the real coordinator, signed in at the stand-in, on the manual clock:
// the one push (now or after a burst), what it sends for a layer without a player, and the signals.
#include "CoordinatorFixture.h"
#include "platform/SettingKeys.h"

#include "playback/LayerPlayerManager.h"
#include "playback/UserSettings.h"

#include <QSignalSpy>

namespace sv::test {
namespace {

class UserSettingsTest : public CoordinatorTest {
protected:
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

    void advance(qint64 ms)
    {
        clock.clock.advance(ms);
        drainEvents();
    }
};

// A burst of changes, each restarting the wait, sends one push 2.0 s after the last, with the values
// of that moment; a push still waiting can be sent at once, and then nothing more follows.
TEST_F(UserSettingsTest, ABurstOfChangesSendsOnePushTwoSecondsAfterTheLast)
{
    runTask(music->addLayerPlayer(101));
    ASSERT_EQ(selectedIds(), QList<qint64>{101});
    const qsizetype before = updates().size();
    for (int i = 0; i < 5; ++i) {
        settings->setSoundscapeVolume(0.2f + 0.1f * float(i));
        settings->schedulePush();
        advance(UserSettings::kPushDelayMs - 1);
    }
    settings->setWeatherVolume(0.35f); // read when the push runs, not when it was scheduled
    EXPECT_TRUE(settings->isPushPending());
    EXPECT_EQ(updates().size(), before);
    advance(1);
    ASSERT_TRUE(waitForUpdates(before + 1));
    advance(3 * UserSettings::kPushDelayMs);
    ASSERT_EQ(updates().size(), before + 1);
    EXPECT_NEAR(updates().last().value(QStringLiteral("last_main_vol")).toDouble(), 0.6, 1e-5);
    EXPECT_NEAR(updates().last().value(QStringLiteral("last_weather_vol")).toDouble(), 0.35, 1e-5);
    EXPECT_NEAR(config.trackVolume(), 0.6, 1e-5);
    EXPECT_NEAR(config.weatherVolume(), 0.35, 1e-5);

    settings->schedulePush();
    settings->flushPendingPush();
    EXPECT_FALSE(settings->isPushPending());
    ASSERT_TRUE(waitForUpdates(before + 2));
    settings->flushPendingPush(); // nothing waits: nothing is sent
    advance(3 * UserSettings::kPushDelayMs);
    EXPECT_EQ(updates().size(), before + 2);
}

// The first selected layer's volume: its player's, the stored one while it has none (never silence);
// without a selected layer nothing is stored or sent.
TEST_F(UserSettingsTest, AFirstLayerWithoutAPlayerSendsTheStoredVolume)
{
    runTask(music->addLayerPlayer(101));
    ASSERT_EQ(selectedIds().value(0), 101);
    ASSERT_NE(music->layerPlayer().player(101), nullptr);
    settings->setLayerVolume(101, 0.25f);
    drainEvents();
    config.setLayerVolume(0.9f);
    const auto pushAndRead = [&] {
        const qsizetype before = updates().size();
        runTask(settings->push());
        return waitForUpdates(before + 1) ? std::optional<QJsonObject>(updates().last()) : std::nullopt;
    };

    const auto withPlayer = pushAndRead();
    ASSERT_TRUE(withPlayer);
    EXPECT_NEAR(withPlayer->value(QStringLiteral("last_layer_vol")).toDouble(), 0.25, 1e-5);
    EXPECT_FLOAT_EQ(config.layerVolume(), 0.25f);

    config.setLayerVolume(0.9f);
    layers->selectSingleLayer(207, QString()); // a layer whose player is not there (yet)
    layers->appendSelectedLayer(101, QString());
    ASSERT_EQ(music->layerPlayer().player(207), nullptr);
    const auto withoutPlayer = pushAndRead();
    ASSERT_TRUE(withoutPlayer);
    EXPECT_EQ(withoutPlayer->value(QStringLiteral("user_layer_sonvale")).toInteger(), 207);
    EXPECT_NEAR(withoutPlayer->value(QStringLiteral("last_layer_vol")).toDouble(), 0.9, 1e-5);
    EXPECT_FLOAT_EQ(config.layerVolume(), 0.9f);

    layers->removeLayerTrack(207);
    layers->removeLayerTrack(101);
    ASSERT_TRUE(layers->selectedLayerModels().isEmpty());
    config.setTrackVolume(0.77f);
    const qsizetype before = updates().size();
    runTask(settings->push());
    waitForCoordinator();
    EXPECT_EQ(updates().size(), before);
    EXPECT_FLOAT_EQ(config.trackVolume(), 0.77f); // nothing stored either
}

// Each value announces its change through its own signal: the volumes on the turn the player managers
// announce them, the store's values at once; a column count already stored announces nothing.
TEST_F(UserSettingsTest, EachChangeIsAnnouncedByItsSignal)
{
    runTask(music->addLayerPlayer(101));
    drainEvents();
    QSignalSpy soundscape(settings.get(), &UserSettings::soundscapeVolumeChanged);
    QSignalSpy weather(settings.get(), &UserSettings::weatherVolumeChanged);
    QSignalSpy layer(settings.get(), &UserSettings::layerVolumesChanged);
    QSignalSpy metric(settings.get(), &UserSettings::usesMetricSystemChanged);
    QSignalSpy sync(settings.get(), &UserSettings::enableWeatherSyncChanged);
    QSignalSpy columns(settings.get(), &UserSettings::colomnCountChanged);
    QSignalSpy selection(settings.get(), &UserSettings::selectedLayersChanged);

    settings->setSoundscapeVolume(0.3f);
    settings->setWeatherVolume(0.4f);
    settings->setLayerVolume(101, 0.5f);
    EXPECT_EQ(soundscape.size() + weather.size() + layer.size(), 0); // on a later turn, like the announcements
    drainEvents();
    EXPECT_EQ(soundscape.size(), 1);
    EXPECT_EQ(weather.size(), 1);
    EXPECT_EQ(layer.size(), 1);
    EXPECT_FLOAT_EQ(settings->soundscapeVolume(), 0.3f);
    EXPECT_FLOAT_EQ(settings->weatherVolume(), 0.4f);
    EXPECT_EQ(settings->layerVolume(101), std::optional<float>(0.5f));
    EXPECT_EQ(settings->layerVolume(999), std::nullopt);

    settings->setUsesMetricSystem(!settings->usesMetricSystem());
    settings->setEnableWeatherSync(!settings->enableWeatherSync());
    EXPECT_EQ(metric.size(), 1);
    EXPECT_EQ(sync.size(), 1);

    EXPECT_EQ(settings->colomnCount(), sv::settings::user::colomnCount.defaultValue);
    settings->setColomnCount(2);
    settings->setColomnCount(2);
    EXPECT_EQ(columns.size(), 1);
    EXPECT_EQ(defaults.integer(sv::settings::user::colomnCount.key()), 2);

    settings->storeSelectedLayers();
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(config.selectedLayers(), selectedIds());
    EXPECT_EQ(defaults.integerList(sv::settings::user::selectedLayers.key()), selectedIds());
}

} // namespace
} // namespace sv::test
