#include "TestSupport.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/HttpService.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sv;
using platform::UserDefaults;

namespace {

const QStringList kWizardKeys = {QStringLiteral("wizardDetune"), QStringLiteral("wizardFrequency"),
                                 QStringLiteral("wizardProfession"), QStringLiteral("wizardSquare")};

UserDataModel sampleUserData(const QString &extraPreferences = {}, const QString &lastName = {})
{
    const QString json = QStringLiteral(
        R"({"success":true,"user_data":{"general":{"uid":"u1","first_name":"Ada",%1"created_at":"2024-01-01","email":"ada@example.org",)"
        R"("affiliate":false},"preferences":{"user_layer_sonvale":101,"temp_unit":"f","last_main_vol":0.3,"last_env_vol":0,)"
        R"("last_layer_vol":0.4,"last_weather_vol":0.2,"weather_sync":true,"fav_envs_v2":[205]%2}}})")
        .arg(lastName.isEmpty() ? QString() : QStringLiteral(R"("last_name":"%1",)").arg(lastName), extraPreferences);
    QString error;
    auto model = HttpDecoder<SonvaleUserRequestModel>::decode(json.toUtf8(), &error);
    EXPECT_TRUE(model && model->userData) << error.toStdString();
    return model->userData.value_or(UserDataModel{});
}

// Counts "weather sync toggle is changed" and records what observers see when it arrives.
struct SyncObserver {
    explicit SyncObserver(const ConfigurationService &config, const UserDefaults &defaults)
    {
        platform::NotificationCenter::defaultCenter().observe(
            NotificationName::weatherSyncToggleChanged, &context, [&](const QVariantMap &info) {
                seen.append({config.enableWeatherSync(), defaults.boolValue(QStringLiteral("enableWeatherSync")),
                             info.isEmpty()});
            });
    }
    struct Seen {
        bool value;
        bool stored;
        bool noUserInfo;
    };
    QObject context;
    QList<Seen> seen;
};

class ConfigurationTest : public ::testing::Test {
protected:
    QString file() const { return home.path() + QStringLiteral("/settings.conf"); }
    test::TempHome home;
};

} // namespace

TEST_F(ConfigurationTest, EmptyStoreGivesTheStartValues)
{
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    EXPECT_FALSE(c.hideFromTheDock() || c.enableDebugMode() || c.usesMetricSystem() || c.enableWeatherSync()
                 || c.enablePreciseLocation() || c.canShowWetherSliderInMixer() || c.isUserSignedIn()
                 || c.isChangedLanguage());
    for (const QString &text : {c.userEmail(), c.userId(), c.rememberEmail(), c.userName(), c.weather(), c.userSignedAt()})
        EXPECT_EQ(text, QString());
    EXPECT_EQ(c.trackVolume(), 0.0f);
    EXPECT_EQ(c.layerVolume(), 0.0f);
    EXPECT_EQ(c.weatherVolume(), 0.0f);
    EXPECT_EQ(c.latitude(), 0.0);
    EXPECT_EQ(c.longitude(), 0.0);
    EXPECT_EQ(c.wizardDetune(), 0.0f);
    EXPECT_EQ(c.wizardFrequency(), 0.0f);
    EXPECT_EQ(c.wizardSquare(), 0);
    EXPECT_EQ(c.wizardProfession(), std::nullopt);
    EXPECT_TRUE(c.selectedLayers().isEmpty());
    EXPECT_TRUE(c.property("wizardProfession").isNull());
    // Creation writes nothing.
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(ConfigurationTest, EverySettingSurvivesARestartWithItsType)
{
    {
        UserDefaults defaults(file());
        ConfigurationService c(defaults);
        c.setHideFromTheDock(true);
        c.setEnableDebugMode(true);
        c.setUsesMetricSystem(true);
        c.setEnableWeatherSync(true);
        c.setEnablePreciseLocation(true);
        c.setUserEmail(QStringLiteral("ada@example.org"));
        c.setUserId(QStringLiteral("u-1"));
        c.setRememberEmail(QStringLiteral("a, \"b\"@x"));
        c.setUserName(QStringLiteral("Ada "));
        c.setTrackVolume(0.1f);
        c.setLayerVolume(0.7f);
        c.setWeatherVolume(1.0f / 3.0f);
        c.setWeather(QStringLiteral("light_rain"));
        c.setCanShowWetherSliderInMixer(true);
        c.setUserSignedAt(QStringLiteral("2024-01-01T10:00:00Z"));
        c.setLatitude(52.520008);
        c.setLongitude(-13.404954);
        c.setIsUserSignedIn(true);
        c.setIsChangedLanguage(true);
        c.setWizardDetune(-2.5f);
        c.setWizardFrequency(432.1f);
        c.setWizardProfession(QStringLiteral("developer"));
        c.setWizardSquare(7);
        defaults.setIntegerList(QStringLiteral("selectedLayers"), {101});
    }
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    EXPECT_TRUE(c.hideFromTheDock() && c.enableDebugMode() && c.usesMetricSystem() && c.enableWeatherSync()
                && c.enablePreciseLocation() && c.canShowWetherSliderInMixer() && c.isUserSignedIn()
                && c.isChangedLanguage());
    EXPECT_EQ(c.userEmail(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(c.userId(), QStringLiteral("u-1"));
    EXPECT_EQ(c.rememberEmail(), QStringLiteral("a, \"b\"@x"));
    EXPECT_EQ(c.userName(), QStringLiteral("Ada "));
    EXPECT_EQ(c.trackVolume(), 0.1f);
    EXPECT_EQ(c.layerVolume(), 0.7f);
    EXPECT_EQ(c.weatherVolume(), 1.0f / 3.0f);
    EXPECT_EQ(c.weather(), QStringLiteral("light_rain"));
    EXPECT_EQ(c.userSignedAt(), QStringLiteral("2024-01-01T10:00:00Z"));
    EXPECT_EQ(c.latitude(), 52.520008);
    EXPECT_EQ(c.longitude(), -13.404954);
    EXPECT_EQ(c.wizardDetune(), -2.5f);
    EXPECT_EQ(c.wizardFrequency(), 432.1f);
    EXPECT_EQ(c.wizardProfession(), QStringLiteral("developer"));
    EXPECT_EQ(c.wizardSquare(), 7);
    EXPECT_EQ(c.selectedLayers(), QList<qint64>{101});
    // QML sees the same values through the properties.
    EXPECT_EQ(c.property("wizardSquare").toLongLong(), 7);
    EXPECT_EQ(c.property("trackVolume").toFloat(), 0.1f);
}

TEST_F(ConfigurationTest, SelectedLayersLoadOnlyWhenEveryElementIsAnInteger)
{
    struct Case {
        QString stored;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {QStringLiteral("[101,205]"), {101, 205}},
        {QStringLiteral("[]"), {}},
        {QStringLiteral("[101,\"205\"]"), {}},
        {QStringLiteral("[101,2.5]"), {}},
        {QStringLiteral("101"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        UserDefaults defaults(file());
        defaults.setString(QStringLiteral("selectedLayers"), c.stored);
        ConfigurationService config(defaults);
        EXPECT_EQ(config.selectedLayers(), c.expected);
        config.setSelectedLayers({1, 2});
        EXPECT_EQ(defaults.string(QStringLiteral("selectedLayers")), c.stored); // not written by the store
    }
}

TEST_F(ConfigurationTest, EveryAssignmentIsAnnouncedAndWritten)
{
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    QSignalSpy spy(&c, &ConfigurationService::trackVolumeChanged);
    c.setTrackVolume(0.0f); // same value as at start
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(defaults.isStored(QStringLiteral("trackVolume")));

    c.setWizardProfession(QStringLiteral("dev"));
    c.setWizardProfession(std::nullopt);
    EXPECT_FALSE(defaults.isStored(QStringLiteral("wizardProfession")));
    c.setProperty("wizardSquare", QVariant());
    EXPECT_FALSE(defaults.isStored(QStringLiteral("wizardSquare")));
    EXPECT_EQ(c.wizardSquare(), std::nullopt);
}

TEST_F(ConfigurationTest, WeatherSyncPostsOnEveryAssignmentBeforeTheKeyIsWritten)
{
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    SyncObserver observer(c, defaults);
    c.setEnableWeatherSync(true);
    c.setEnableWeatherSync(true);
    c.setEnableWeatherSync(false);
    ASSERT_EQ(observer.seen.size(), 3);
    // The new value is in place, the store still holds the old one, no user info.
    EXPECT_TRUE(observer.seen[0].value && !observer.seen[0].stored && observer.seen[0].noUserInfo);
    EXPECT_TRUE(observer.seen[1].value && observer.seen[1].stored);
    EXPECT_TRUE(!observer.seen[2].value && observer.seen[2].stored);
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("enableWeatherSync")));

    c.update(sampleUserData(), std::nullopt);
    EXPECT_EQ(observer.seen.size(), 4);
    c.reset();
    EXPECT_EQ(observer.seen.size(), 5);
}

TEST_F(ConfigurationTest, UpdateCopiesTheAnswer)
{
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    c.setUserId(QStringLiteral("keep-id"));
    c.setIsUserSignedIn(true);
    c.setLatitude(1.5);
    c.setWizardProfession(QStringLiteral("old"));
    test::LogCapture log;

    c.update(sampleUserData(), QStringLiteral("light_rain"));
    EXPECT_TRUE(log.contains(QStringLiteral("ConfigurationService.configuration: UserDataModel was updated")));
    EXPECT_EQ(c.userName(), QStringLiteral("Ada "));
    EXPECT_EQ(c.userEmail(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(c.userSignedAt(), QStringLiteral("2024-01-01"));
    EXPECT_FALSE(c.usesMetricSystem());
    EXPECT_EQ(c.weather(), QStringLiteral("light_rain"));
    EXPECT_TRUE(c.enableWeatherSync());
    EXPECT_EQ(c.trackVolume(), 0.3f);
    EXPECT_EQ(c.layerVolume(), 0.4f);
    EXPECT_EQ(c.weatherVolume(), 0.2f);
    // No wizard in the answer: the four answers are gone, in memory and in the store.
    EXPECT_FALSE(c.wizardDetune() || c.wizardFrequency() || c.wizardProfession() || c.wizardSquare());
    for (const auto &key : kWizardKeys)
        EXPECT_FALSE(defaults.isStored(key)) << key.toStdString();
    // Untouched.
    EXPECT_EQ(c.userId(), QStringLiteral("keep-id"));
    EXPECT_TRUE(c.isUserSignedIn());
    EXPECT_EQ(c.latitude(), 1.5);

    c.update(sampleUserData(QStringLiteral(R"(,"wizard":{"profession":"dev","square":2})"), QStringLiteral("Lovelace")), std::nullopt);
    EXPECT_EQ(c.userName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(c.weather(), QString());
    EXPECT_EQ(c.wizardProfession(), QStringLiteral("dev"));
    EXPECT_EQ(c.wizardSquare(), 2);
    EXPECT_EQ(c.wizardDetune(), std::nullopt);
    EXPECT_EQ(defaults.string(QStringLiteral("wizardProfession")), QStringLiteral("dev"));
    EXPECT_FALSE(defaults.isStored(QStringLiteral("wizardDetune")));

    struct Unit {
        const char *text;
        bool metric;
    };
    for (const auto &unit : {Unit{"f", false}, Unit{"c", true}, Unit{"F", true}, Unit{"kelvin", true}, Unit{"", true}}) {
        UserDataModel data = sampleUserData();
        data.preferences.tempUnit = QString::fromLatin1(unit.text);
        c.update(data, std::nullopt);
        EXPECT_EQ(c.usesMetricSystem(), unit.metric) << unit.text;
        EXPECT_EQ(defaults.boolValue(QStringLiteral("usesMetricSystem")), unit.metric) << unit.text;
    }
}

TEST_F(ConfigurationTest, ResetClearsTheAccountAndKeepsThePreferences)
{
    {
        UserDefaults defaults(file());
        ConfigurationService c(defaults);
        c.update(sampleUserData(QStringLiteral(R"(,"wizard":{"profession":"dev","detune":1,"frequency":2,"square":3})")),
                 QStringLiteral("light_rain"));
        c.setUserId(QStringLiteral("u1"));
        c.setIsUserSignedIn(true);
        c.setIsChangedLanguage(true);
        c.setCanShowWetherSliderInMixer(true);
        c.setLatitude(52.5);
        c.setLongitude(13.4);
        c.setHideFromTheDock(true);
        c.setEnableDebugMode(true);
        c.setEnablePreciseLocation(true);
        c.setRememberEmail(QStringLiteral("ada@example.org"));
        c.setUsesMetricSystem(true);
        defaults.setIntegerList(QStringLiteral("selectedLayers"), {101, 205});
        c.setSelectedLayers({101, 205});

        c.reset();
        EXPECT_EQ(c.trackVolume(), 0.0f);
        EXPECT_EQ(c.layerVolume(), 0.0f);
        EXPECT_EQ(c.userEmail(), QString());
        EXPECT_EQ(c.userSignedAt(), QString());
        EXPECT_FALSE(c.isUserSignedIn());
        EXPECT_EQ(c.weather(), QString());
        EXPECT_FALSE(c.enableWeatherSync());
        EXPECT_FALSE(c.usesMetricSystem());
        EXPECT_EQ(c.userId(), QString());
        EXPECT_FALSE(c.isChangedLanguage());
        EXPECT_FALSE(c.wizardDetune() || c.wizardFrequency() || c.wizardProfession() || c.wizardSquare());
        EXPECT_FALSE(c.canShowWetherSliderInMixer());
        EXPECT_EQ(c.latitude(), 0.0);
        EXPECT_EQ(c.longitude(), 0.0);
        EXPECT_FALSE(c.hideFromTheDock());
        // Kept.
        EXPECT_EQ(c.weatherVolume(), 0.2f);
        EXPECT_TRUE(c.enableDebugMode());
        EXPECT_TRUE(c.enablePreciseLocation());
        EXPECT_EQ(c.rememberEmail(), QStringLiteral("ada@example.org"));
        EXPECT_EQ(c.userName(), QStringLiteral("Ada "));
        EXPECT_EQ(c.selectedLayers(), (QList<qint64>{101, 205}));
        for (const auto &key : kWizardKeys)
            EXPECT_FALSE(defaults.isStored(key)) << key.toStdString();
    }
    // After a restart the wizard values read as present zeros again, the profession stays absent.
    UserDefaults defaults(file());
    ConfigurationService c(defaults);
    EXPECT_EQ(c.wizardDetune(), 0.0f);
    EXPECT_EQ(c.wizardSquare(), 0);
    EXPECT_EQ(c.wizardProfession(), std::nullopt);
    EXPECT_EQ(c.weatherVolume(), 0.2f);
    EXPECT_FALSE(c.isUserSignedIn());
    EXPECT_EQ(c.selectedLayers(), (QList<qint64>{101, 205}));
}
