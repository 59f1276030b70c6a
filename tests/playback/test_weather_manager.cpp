// The weather bed: prefix matching of the weather name, the weather-sync setting (slider state,
// enabled flag, the mixer slider shown only with a candidate), the 4 s fade-out when sync goes off,
// the injected random choice, and the debounced "weather_vol_change".
#include "PlaybackTestUtil.h"

#include "core/NotificationNames.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/PlaylistManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/WeatherPlayerManager.h"
#include "services/ConfigurationService.h"

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;
using audio::MusicPlayerState;
using Slider = WeatherPlayerManager::WeatherSliderState;

namespace {

struct SyncDelegate final {
    int calls = 0;
    void weatherSyncDidChange() { ++calls; }
};

class WeatherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&manager, &WeatherPlayerManager::weatherSyncDidChange, &context,
                         [this] { delegate.weatherSyncDidChange(); });
        platform::NotificationCenter::defaultCenter().observe(NotificationName::weatherVolumeChanged, &context,
                                                              [this](const QVariantMap &) { ++announced; });
    }
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 50) {
            clock.clock.advance(50);
            drainEvents();
        }
    }

    ScopedManualClock clock;
    std::unique_ptr<audio::Engine> engine = audio::Engine::createOffline(48000);
    TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    audio::PlaylistManager playlists;
    audio::CrossfadeMusicPlayer player{10, audio::CrossfadeMusicPlayer::PlayerType::weather, 2.0f, 2.0, *engine};
    RecordedAnalytics analytics;
    WeatherPlayerManager manager{player, config, playlists, analytics.manager};
    SyncDelegate delegate;
    QObject context;
    int announced = 0;

    // The level of what plays over the next second and a half, measured in its last half second.
    double steadyLevel()
    {
        std::vector<float> all;
        for (int i = 0; i < 15; ++i) {
            waitForDecoder(player.player(), 0.15);
            const auto s = render(*engine, 4800);
            all.insert(all.end(), s.begin(), s.end());
        }
        return rms(all, 48000);
    }
};

} // namespace

TEST(WeatherMatching, ByBeginningOfTheName)
{
    const QList<std::pair<QString, QStringList>> table{
        {QStringLiteral("heavy_rain"),
         {QStringLiteral("heavy_rain_1"), QStringLiteral("heavy_rain_2"), QStringLiteral("heavy_rain_3"),
          QStringLiteral("heavy_rain_light_thunders_1")}},
        {QStringLiteral("light_thunders"),
         {QStringLiteral("light_thunders_1"), QStringLiteral("light_thunders_2"), QStringLiteral("light_thunders_3"),
          QStringLiteral("light_thunders_4")}},
        {QStringLiteral("ice"), {QStringLiteral("ice_1")}},
        {QStringLiteral("ice_1"), {QStringLiteral("ice_1")}},
        {QStringLiteral("rain"), {}},
        {QStringLiteral("Heavy_rain"), {}},
    };
    for (const auto &[name, expected] : table)
        EXPECT_EQ(WeatherPlayerManager::candidates(name), expected) << name.toStdString();
    EXPECT_EQ(WeatherPlayerManager::candidates(QString()).size(), 26);
    // Every recording ships.
    audio::PlaylistManager playlists;
    for (const auto &name : WeatherPlayerManager::recordings())
        EXPECT_TRUE(playlists.songURL(name)) << name.toStdString();
}

TEST_F(WeatherTest, SyncSettingDecidesSliderEnabledAndMixerSlider)
{
    struct Case {
        bool sync;
        QString name;
        Slider slider;
        bool enabled;
        bool mixerSlider;
    };
    const QList<Case> cases{
        {true, QStringLiteral("heavy_rain"), Slider::brightBlue, true, true},
        {true, QStringLiteral("fog"), Slider::darkBlue, false, false},  // no candidate: the slider is hidden
        {false, QStringLiteral("heavy_rain"), Slider::grey, false, false}, // mixer flag left as it was
        {true, QString(), Slider::brightBlue, false, false},
    };
    for (const auto &c : cases) {
        config.setEnableWeatherSync(c.sync);
        drainEvents();
        runTask(manager.onWeatherSyncChanged(c.name));
        EXPECT_EQ(manager.playerSliderState(), c.slider) << c.name.toStdString();
        EXPECT_EQ(manager.isWeatherEnabled(), c.enabled) << c.name.toStdString();
        EXPECT_EQ(config.canShowWetherSliderInMixer(), c.mixerSlider) << c.name.toStdString();
    }
    // Enabled while the weather player is stopped: only the owner is told.
    EXPECT_EQ(delegate.calls, 1);
}

TEST_F(WeatherTest, SyncOffFadesThePlayingBedOutOverFourSeconds)
{
    manager.setRandomIndex([](qsizetype n) { return n - 1; });
    config.setWeather(QStringLiteral("light_rain"));
    config.setEnableWeatherSync(true);
    drainEvents();
    runTask(manager.onWeatherSyncChanged(config.weather()));
    runTask(manager.prepareStoredWeather());
    EXPECT_EQ(manager.weatherNameToTrack(), QStringLiteral("light_rain_light_thunders_1")); // the injected pick
    manager.setVolume(1.0f);
    waitForDecoder(player.player());
    advance(2100);
    ASSERT_EQ(player.state(), MusicPlayerState::playing);
    const double full = steadyLevel();
    ASSERT_GT(full, 0.005);

    config.setEnableWeatherSync(false); // announced: the manager applies it on a later turn
    drainEvents();
    EXPECT_EQ(manager.playerSliderState(), Slider::grey);
    EXPECT_FALSE(manager.isWeatherEnabled());
    advance(2000);
    EXPECT_NEAR(player.playerVolume().value_or(-1), 0.5, 0.06); // half way down the 4 s fade
    EXPECT_EQ(player.state(), MusicPlayerState::playing);
    advance(2200);
    EXPECT_EQ(player.state(), MusicPlayerState::paused);
    EXPECT_LT(steadyLevel(), full * 0.01);
}

TEST_F(WeatherTest, VolumeAnnouncedEachTimeAndReportedOnceWithTheChosenRecording)
{
    manager.setVolume(0.5f);
    advance(2100);
    EXPECT_TRUE(analytics.events(QStringLiteral("weather_vol_change")).isEmpty()); // nothing chosen yet

    config.setWeather(QStringLiteral("ice"));
    config.setEnableWeatherSync(true);
    runTask(manager.prepareWeatherTrack(QStringLiteral("ice")));
    announced = 0;
    for (int i = 1; i <= 5; ++i) {
        manager.setVolume(0.1f * float(i));
        advance(300);
    }
    EXPECT_EQ(announced, 5);
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);
    advance(1600);
    EXPECT_TRUE(analytics.events(QStringLiteral("weather_vol_change")).isEmpty());
    advance(200);
    const auto events = analytics.events(QStringLiteral("weather_vol_change"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().properties->value(QStringLiteral("value")), QStringLiteral("ice_1"));
    EXPECT_EQ(events.first().properties->value(QStringLiteral("condition")), QStringLiteral("ice"));
}
