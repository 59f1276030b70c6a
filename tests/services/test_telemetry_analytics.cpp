/*
 * Follows analytics data from AnalyticManager through ProductAnalyticsEngine to a client that
 * records calls instead of sending them. The engine holds the client and the manager holds a list
 * of engines; nothing passes until the manager has initialised them. The tests then read the
 * recorded calls back and compare operation order, event names, property keys, and value types.
 * User properties are checked twice, as the client receives them and as the console prints them.
 */
#include "TestSupport.h"
#include "test_telemetry_fakes.h"

#include "platform/BuildSettings.h"
#include "platform/Logger.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/AnalyticManager.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sv;
using test::RecordingAnalyticsClient;

namespace {

// Wraps the text as a QString variant, because the property comparison also checks the stored type
// and not just the value.
QVariant text(const char *value) { return QVariant(QString::fromUtf8(value)); }

// Turns a braced list of pairs into a property set, so that the expected values below can be
// written as a table.
AnalyticProperties props(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    AnalyticProperties result;
    for (const auto &[key, value] : entries)
        result.insert(QString::fromUtf8(key), value);
    return result;
}

// Same keys, and each value equal with the same type (texts stay texts, numbers stay numbers).
void expectSameProperties(const std::optional<AnalyticProperties> &actual, const std::optional<AnalyticProperties> &expected,
                          const QString &context)
{
    // Sending no properties differs from sending an empty set, so presence is compared first. The
    // fatal check leaves this helper alone; the calling test carries on with its next case.
    ASSERT_EQ(actual.has_value(), expected.has_value()) << context.toStdString();
    // Both sides are known to agree here, so one test is enough before either is dereferenced.
    if (!expected)
        return;
    EXPECT_EQ(actual->keys(), expected->keys()) << context.toStdString();
    for (auto it = expected->cbegin(); it != expected->cend(); ++it) {
        const QVariant value = actual->value(it.key());
        // Numeric QVariants of different types can compare equal, an int 1 and a double 1.0 for
        // example, so the type needs a check of its own.
        EXPECT_EQ(value.metaType(), it.value().metaType()) << context.toStdString() << " " << it.key().toStdString();
        EXPECT_EQ(value, it.value()) << context.toStdString() << " " << it.key().toStdString() << " = "
                                     << value.toString().toStdString();
    }
}

// A fresh engine list with a recording client.
struct Analytics {
    // The members are already built when this body runs, so it only links them: the client goes
    // into the engine, and the empty manager is replaced by one that knows the engine.
    // Initialising is left to the test.
    Analytics()
    {
        engine->setClient(client);
        manager = AnalyticManager(AnalyticEngineList{engine});
    }
    // Separate from the constructor so that a test can act on the manager before the engines are
    // ready.
    void initialize() { manager.initializeEngines(QStringLiteral("0123456789abcdef0123456789abcdef")); }

    // Shared ownership lets a test read the recorded calls while the engine holds the same client.
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    std::shared_ptr<ProductAnalyticsEngine> engine = std::make_shared<ProductAnalyticsEngine>();
    AnalyticManager manager{AnalyticEngineList{}};
};

// The payload-free vocabulary as the analytics service knows it, in order.
const QStringList kSimpleNames = QStringLiteral(
    "app_opened app_closed app_on_bg signup_attempt login logout refresh_auto account_delete app_on_screen "
    "side_menu_opened side_menu_closed connection_problem connection_restored contact_support layers_opened "
    "layers_closed mixer_opened mixer_closed timer_opened timer_closed location_clicked launch_on_startup_enabled "
    "launch_on_startup_disabled main_vol_change play pause refresh timer_continued timer_finished timer_paused "
    "timer_canceled timer_started tray_clicked user_refresh_modal reset_password_done change_language_clicked "
    "onborading_wizard_clicked write_a_review report_a_bug suggest_an_idea help_center follow_us contact_support "
    "terms_of_service privacy_policy reset_cache entered_sleep woke_up refresh_after_player_failed app_quit "
    "pulse_icon_clicked pulse_stop pulse_started")
                                      .split(QLatin1Char(' '));

// One event with the name and properties the client must receive; nullopt means that the event is
// sent without properties.
struct VocabularyCase {
    AnalyticEvent event;
    QString name;
    std::optional<AnalyticProperties> properties;
};

// Builds the full table of expected events. The first part casts each index to
// AnalyticEvent::Simple and pairs it with the name at the same position, so kSimpleNames must
// follow the order of the enum: index 0 goes with app_opened. The second part lists the events
// that take arguments.
QList<VocabularyCase> vocabulary()
{
    QList<VocabularyCase> cases;
    for (int i = 0; i < AnalyticEvent::kSimpleCount; ++i) {
        // value(i) gives an empty name beyond the end of the list. The test compares both sizes
        // before it calls this function, so that a short list is reported as such.
        const QString name = kSimpleNames.value(i);
        std::optional<AnalyticProperties> properties;
        // These two take no argument but still send the artist, so they are the exceptions among
        // the simple events.
        if (name == QLatin1String("pulse_stop") || name == QLatin1String("pulse_started"))
            properties = props({{"artist", text("lunebrook")}});
        cases.append({AnalyticEvent(AnalyticEvent::Simple(i)), name, properties});
    }
    // Some properties are not passed in by the caller: the three pulse change events add the
    // artist themselves. Both temperature units appear, since true becomes "c" and false becomes
    // "f". In pulse_activity the start and stop times lie 330.5 seconds apart, in line with the
    // played seconds given.
    cases += QList<VocabularyCase>{
        {AnalyticEvent::layerChanged(QStringLiteral("101, 205")), QStringLiteral("layer_changed"),
         props({{"value", text("101, 205")}})},
        {AnalyticEvent::layerDownloaded(QStringLiteral("205")), QStringLiteral("layer_downloaded"),
         props({{"value", text("205")}})},
        {AnalyticEvent::layerVolChange(QStringLiteral("205")), QStringLiteral("layer_vol_change"),
         props({{"value", text("205")}})},
        {AnalyticEvent::layerInfoClicked(QStringLiteral("7")), QStringLiteral("layer_info_clicked"),
         props({{"value", text("7")}})},
        {AnalyticEvent::tempUnits(true), QStringLiteral("temp_units"), props({{"value", text("c")}})},
        {AnalyticEvent::tempUnits(false), QStringLiteral("temp_units"), props({{"value", text("f")}})},
        {AnalyticEvent::weatherVolChange(QStringLiteral("light_rain_2"), QStringLiteral("Light rain")),
         QStringLiteral("weather_vol_change"), props({{"value", text("light_rain_2")}, {"condition", text("Light rain")}})},
        {AnalyticEvent::changeLanguage(QStringLiteral("de"), QStringLiteral("de-DE")), QStringLiteral("change_language"),
         props({{"value", text("de")}, {"locale", text("de-DE")}})},
        {AnalyticEvent::pulseActivity(330.5, PulseArtist::lunebrook, QStringLiteral("B"), 1768467600.0, 1768467930.5, 0.6,
                                      QStringLiteral("2x")),
         QStringLiteral("pulse_activity"),
         props({{"sec_played", QVariant(330.5)},
                {"artist", text("lunebrook")},
                {"pulse_name", text("B")},
                {"start_time", QVariant(1768467600.0)},
                {"stop_time", QVariant(1768467930.5)},
                {"last_vol", QVariant(0.6)},
                {"speed", text("2x")}})},
        {AnalyticEvent::pulseVolChanged(0.4, QStringLiteral("C"), QStringLiteral("pulse_3_67_320")),
         QStringLiteral("pulse_vol_changed"),
         props({{"value", QVariant(0.4)}, {"type", text("C")}, {"speed", text("pulse_3_67_320")}, {"artist", text("lunebrook")}})},
        {AnalyticEvent::pulseTypeChanged(QStringLiteral("D")), QStringLiteral("pulse_type_changed"),
         props({{"value", text("D")}, {"artist", text("lunebrook")}})},
        {AnalyticEvent::pulseSpeedChanged(QStringLiteral("pulse_3_74_320"), QStringLiteral("C")),
         QStringLiteral("pulse_speed_changed"),
         props({{"value", text("pulse_3_74_320")}, {"type", text("C")}, {"artist", text("lunebrook")}})},
    };
    return cases;
}

} // namespace

TEST(TelemetryAnalytics, EveryVocabularyEntrySendsExactlyItsNameAndProperties)
{
    // The name list and the enum must grow together. With one name too few, an event would be
    // compared with an empty text; with one too many, a name would never be checked.
    ASSERT_EQ(kSimpleNames.size(), 53);
    ASSERT_EQ(AnalyticEvent::kSimpleCount, 53);
    Analytics analytics;
    analytics.initialize();
    const auto cases = vocabulary();
    for (const auto &c : cases) {
        // Emptying the record before each event makes the count of one below mean exactly one call
        // for this event.
        analytics.client->clear();
        analytics.manager.send(c.event);
        const auto tracked = analytics.client->tracked();
        ASSERT_EQ(tracked.size(), 1) << c.name.toStdString();
        EXPECT_EQ(tracked[0].text, c.name);
        expectSameProperties(tracked[0].properties, c.properties, c.name);
    }
    // The two support rows share one name.
    EXPECT_EQ(AnalyticEvent(AnalyticEvent::contactSupport).name(), AnalyticEvent(AnalyticEvent::helpContactSupport).name());
}

TEST(TelemetryAnalytics, NothingReachesTheClientBeforeInitialisation)
{
    Analytics analytics;
    // These four calls come too early and must leave no trace in the client. They are repeated
    // after initialisation to show that the same calls then get through.
    analytics.manager.send(AnalyticEvent::appOpened);
    analytics.manager.identify(QStringLiteral("u-1"));
    analytics.manager.reset();
    analytics.manager.flush();
    EXPECT_TRUE(analytics.client->calls().isEmpty());
    EXPECT_FALSE(analytics.engine->isInitialized());

    analytics.initialize();
    analytics.manager.send(AnalyticEvent::appOpened);
    analytics.manager.identify(QStringLiteral("u-1"));
    analytics.manager.reset();
    analytics.manager.flush();
    const auto calls = analytics.client->calls();
    // appOpened was sent twice, but one track is recorded and "initialize" is the first entry:
    // early calls are dropped, not held back and sent later. The fixed order also justifies the
    // indexes below, 0 for initialize and 2 for identify.
    ASSERT_EQ(analytics.client->ops(), (QStringList{QStringLiteral("initialize"), QStringLiteral("track"), QStringLiteral("identify"),
                                                    QStringLiteral("reset"), QStringLiteral("flush")}));
    EXPECT_EQ(calls[0].text, QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The test passes just a token, so the interval of 60 seconds is supplied on the way to the
    // client.
    EXPECT_EQ(calls[0].flushIntervalSeconds, 60);
    EXPECT_EQ(calls[2].text, QStringLiteral("u-1"));
}

TEST(TelemetryAnalytics, InitialisedEngineWithoutClientDropsSilently)
{
    auto engine = std::make_shared<ProductAnalyticsEngine>();
    AnalyticManager manager(AnalyticEngineList{engine});
    // The engine counts as initialised even though no client was ever set. The two calls after it
    // have no result to compare; the test passes if they return normally.
    manager.initializeEngines(QStringLiteral("t"));
    EXPECT_TRUE(engine->isInitialized());
    manager.send(AnalyticEvent::play);
    manager.flush();
}

TEST(TelemetryAnalytics, TokenComesFromTheBuildSetting)
{
    test::TempHome home;
    qputenv("SONVALE_ANALYTICS_TOKEN", "fedcba9876543210fedcba9876543210");
    // The environment changes while the process is running, so the settings have to be read again
    // to pick up the token.
    platform::BuildSettings::reload();
    Analytics analytics;
    // Called without a token, so the value has to come from the build setting.
    analytics.manager.initializeEngines();
    // The variable is removed and the settings are read again before the fatal check, which could
    // end the test early and leave this token behind for later tests.
    qunsetenv("SONVALE_ANALYTICS_TOKEN");
    platform::BuildSettings::reload();
    ASSERT_EQ(analytics.client->calls().size(), 1);
    EXPECT_EQ(analytics.client->calls()[0].text, QStringLiteral("fedcba9876543210fedcba9876543210"));
}

TEST(TelemetryAnalytics, EventsCanBeSentFromAnyThread)
{
    Analytics analytics;
    analytics.initialize();
    std::vector<std::thread> threads;
    // Four threads send 50 events each through one shared manager, so 200 must arrive with none
    // lost.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                analytics.manager.send(AnalyticEvent::layerVolChange(QString::number(i)));
        });
    // All threads must end before the count is read, and before the analytics object they hold by
    // reference goes away.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(analytics.client->tracked().size(), 200);
}

TEST(TelemetryAnalytics, RegionOfLocaleName)
{
    // The region is the part after the underscore, cut before a dot or an at sign: "de_DE.UTF-8"
    // gives "DE" and "sr_RS@latin" gives "RS". Digits count as well, as in "419". Without an
    // underscore there is no region, so "C.UTF-8" gives nullopt.
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {QStringLiteral("de_DE.UTF-8"), QStringLiteral("DE")}, {QStringLiteral("en_GB"), QStringLiteral("GB")},
        {QStringLiteral("sr_RS@latin"), QStringLiteral("RS")}, {QStringLiteral("es_419.UTF-8"), QStringLiteral("419")},
        {QStringLiteral("en"), std::nullopt},                  {QStringLiteral("C"), std::nullopt},
        {QStringLiteral("C.UTF-8"), std::nullopt},             {QStringLiteral("POSIX"), std::nullopt},
    };
    for (const auto &[name, region] : cases)
        EXPECT_EQ(regionOfLocaleName(name), region) << name.toStdString();
}

// ---- user properties

class UserPropertiesTest : public ::testing::Test {
protected:
    // Clearing after initialisation drops the "initialize" entry, so that index 0 is the first
    // call made by the test. The name ends in a space on purpose of the comparison: it is expected
    // back as "Ada ", untrimmed.
    void SetUp() override
    {
        analytics.initialize();
        analytics.client->clear();
        config.setUserEmail(QStringLiteral("ada@example.org"));
        config.setUserName(QStringLiteral("Ada "));
    }
    // The private-data switch is static and outlives the fixture, so the saved value is put back
    // for the tests that follow.
    void TearDown() override { platform::Logger::setShowPrivate(savedShowPrivate); }

    // The order of these members matters: the defaults need the path of the temporary home, and
    // the configuration needs the defaults. They are destroyed in reverse, so none outlives what
    // it was built on.
    test::TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    Analytics analytics;
    // Read while the fixture is being built, before a test body can change the switch.
    bool savedShowPrivate = platform::Logger::showPrivate();
};

TEST_F(UserPropertiesTest, UserIdAndZoneOnlyWhenPresent)
{
    struct Case {
        QString userId;
        std::optional<QString> region;
    };
    // The four combinations of two independent values. A missing user id is an empty text, a
    // missing region is nullopt.
    const QList<Case> cases = {{{}, std::nullopt}, {QStringLiteral("u-42"), std::nullopt},
                               {{}, QStringLiteral("DE")}, {QStringLiteral("u-42"), QStringLiteral("DE")}};
    for (const auto &c : cases) {
        const std::string context = "userId='" + c.userId.toStdString() + "' region=" + c.region.value_or(QStringLiteral("-")).toStdString();
        analytics.client->clear();
        config.setUserId(c.userId);
        analytics.manager.sendUserProperties(QStringLiteral("2.0.0"), QStringLiteral("7"), config, c.region);

        // Platform and system are expected as fixed texts, whatever machine runs the test.
        AnalyticProperties expected = props({{"$app_version", text("2.0.0")},
                                             {"$app_build", text("7")},
                                             {"$platform", text("desktop")},
                                             {"$os", text("macOS")},
                                             {"$email", text("ada@example.org")},
                                             {"$name", text("Ada ")}});
        // A missing value removes the key altogether; an empty text under zone_name or user_id
        // would fail the key comparison.
        if (c.region)
            expected.insert(QStringLiteral("zone_name"), *c.region);
        if (!c.userId.isEmpty())
            expected.insert(QStringLiteral("user_id"), c.userId);

        const auto calls = analytics.client->calls();
        // One call to the manager yields two calls to the client, in this order, and both must
        // carry the same set. The check is fatal because the lines below index both entries.
        ASSERT_EQ(analytics.client->ops(), (QStringList{QStringLiteral("registerSuperProperties"), QStringLiteral("setProfileProperties")}))
            << context;
        expectSameProperties(calls[0].properties, expected, QString::fromStdString(context));
        expectSameProperties(calls[1].properties, expected, QString::fromStdString(context));
    }
}

TEST_F(UserPropertiesTest, ConsoleLineListsThePropertiesInOrder)
{
    config.setUserId(QStringLiteral("u-42"));
    {
        // Each half has its own block, so the first capture of standard output ends before the
        // second begins.
        platform::Logger::setShowPrivate(true);
        test::StdoutCapture out;
        // Empty version and build texts are replaced by "Unknown", as the expected line shows.
        analytics.manager.sendUserProperties(QString(), QString(), config, QStringLiteral("DE"));
        // The adjacent raw strings join into one line, and the list has a single element, so an
        // extra line of output would fail too. The order is fixed, with zone_name ahead of
        // user_id.
        EXPECT_EQ(out.lines(),
                  QStringList{QStringLiteral(R"(User properties: ["$app_version": "Unknown", "$app_build": "Unknown", )"
                                             R"("$platform": "desktop", "$os": "macOS", "$email": "ada@example.org", )"
                                             R"("$name": "Ada ", "zone_name": "DE", "user_id": "u-42"])")});
    }
    // Where private data is not shown, the e-mail address and the name stay out of standard output;
    // the client still receives them.
    {
        platform::Logger::setShowPrivate(false);
        // Without this, the first recorded call would still be the one from the block above.
        analytics.client->clear();
        test::StdoutCapture out;
        analytics.manager.sendUserProperties(QStringLiteral("2.0.0"), QStringLiteral("7"), config, std::nullopt);
        // Only the e-mail address and the name are masked; the user id stays readable. zone_name
        // is missing because no region was passed.
        EXPECT_EQ(out.lines(),
                  QStringList{QStringLiteral(R"(User properties: ["$app_version": "2.0.0", "$app_build": "7", )"
                                             R"("$platform": "desktop", "$os": "macOS", "$email": "<private>", )"
                                             R"("$name": "<private>", "user_id": "u-42"])")});
        ASSERT_FALSE(analytics.client->calls().isEmpty());
        EXPECT_EQ(analytics.client->calls()[0].properties->value(QStringLiteral("$email")), text("ada@example.org"));
    }
}
