#include "TestSupport.h"
#include "platform/SettingKeys.h"
#include "test_device_fakes.h"

#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "platform/MainThread.h"
#include "services/device/LocationManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace sv;
using platform::GeoPosition;
using platform::LocationAuthorization;

namespace {

class DeviceLocation : public ::testing::Test {
protected:
    DeviceLocation() { makeProvider(); }

    // A provider on the test's store; a second one on the same file reads what the first stored.
    void makeProvider()
    {
        manager.reset();
        provider.reset();
        auto fake = std::make_unique<test::FakePositionSource>();
        source = fake.get();
        source->position = GeoPosition{52.52, 13.405};
        provider = std::make_unique<platform::LocationProvider>(defaults, std::move(fake));
        manager = std::make_unique<LocationManager>(*provider);
    }
    void store(const char *answer) { defaults.setString(sv::settings::user::locationAuthorization.key(), QString::fromUtf8(answer)); }
    // The prompt answers on a later turn of the loop, as a dialog would.
    void answerWith(bool granted)
    {
        QObject::connect(provider.get(), &platform::LocationProvider::consentRequested, provider.get(), [this, granted] {
            ++prompts;
            QMetaObject::invokeMethod(
                provider.get(), [p = provider.get(), granted] { p->answerConsent(granted); }, Qt::QueuedConnection);
        });
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::unique_ptr<platform::LocationProvider> provider;
    std::unique_ptr<LocationManager> manager;
    test::FakePositionSource *source = nullptr;
    int prompts = 0;
};

} // namespace

TEST_F(DeviceLocation, NoPositionWithoutConsent)
{
    struct Case {
        const char *stored; // nullptr: never answered
        bool available;
        LocationAuthorization status;
        bool position;
    };
    const Case cases[] = {
        {nullptr, true, LocationAuthorization::notDetermined, false},
        {"denied", true, LocationAuthorization::denied, false},
        {"authorized", true, LocationAuthorization::authorized, true},
        {"something else", true, LocationAuthorization::notDetermined, false},
        {"authorized", false, LocationAuthorization::restricted, false},
    };
    for (const auto &c : cases) {
        defaults.remove(sv::settings::user::locationAuthorization.key());
        if (c.stored)
            store(c.stored);
        source->available = c.available;
        EXPECT_EQ(provider->authorizationStatus(), c.status) << (c.stored ? c.stored : "none");
        EXPECT_EQ(manager->lastKnownPosition().has_value(), c.position) << (c.stored ? c.stored : "none");
    }
}

TEST_F(DeviceLocation, DecidedStatusAnswersWithoutAQuestion)
{
    answerWith(true);
    const std::pair<const char *, bool> cases[] = {{"authorized", true}, {"denied", false}};
    for (const auto &[stored, expected] : cases) {
        store(stored);
        EXPECT_EQ(test::runTask(manager->requestAuthorization()), expected) << stored;
    }
    source->available = false;
    store("authorized");
    EXPECT_FALSE(test::runTask(manager->requestAuthorization())) << "restricted";
    EXPECT_EQ(prompts, 0);
}

TEST_F(DeviceLocation, TheListenersAnswerIsKeptAcrossLaunches)
{
    for (const bool granted : {true, false}) {
        defaults.remove(sv::settings::user::locationAuthorization.key());
        makeProvider();
        prompts = 0;
        answerWith(granted);
        EXPECT_EQ(test::runTask(manager->requestAuthorization()), granted);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(source->updateRequests, granted ? 1 : 0) << "a fix is asked for once allowed";

        makeProvider(); // next launch
        EXPECT_EQ(provider->authorizationStatus(),
                  granted ? LocationAuthorization::authorized : LocationAuthorization::denied);
        EXPECT_EQ(manager->lastKnownPosition().has_value(), granted);
    }
}

TEST_F(DeviceLocation, ConcurrentRequestsShareOneQuestion)
{
    answerWith(true);
    std::optional<bool> first, second;
    platform::spawn([&]() -> QCoro::Task<> { first = co_await manager->requestAuthorization(); });
    platform::spawn([&]() -> QCoro::Task<> { second = co_await manager->requestAuthorization(); });
    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_EQ(prompts, 1);
}

TEST_F(DeviceLocation, WithoutAPromptTheCallerHearsNoAndNothingIsStored)
{
    EXPECT_FALSE(test::runTask(manager->requestAuthorization()));
    EXPECT_EQ(provider->authorizationStatus(), LocationAuthorization::notDetermined);
}

TEST_F(DeviceLocation, LocationChangedComparesExactly)
{
    ConfigurationService configuration(defaults);
    SonvaleTrackLocationService service(*manager, configuration);
    store("authorized");
    const double nan = std::nan("");
    struct Case {
        const char *name;
        std::optional<GeoPosition> known;
        double storedLat, storedLng;
        bool changed;
    };
    const Case cases[] = {
        {"same place", GeoPosition{52.52, 13.405}, 52.52, 13.405, false},
        {"longitude alone moved", GeoPosition{52.52, 13.4051}, 52.52, 13.405, true},
        {"latitude alone moved", GeoPosition{52.5201, 13.405}, 52.52, 13.405, true},
        {"no weather answer yet", GeoPosition{52.52, 13.405}, 0, 0, true},
        {"no known position", std::nullopt, 52.52, 13.405, false},
        {"not a number", GeoPosition{nan, 13.405}, 52.52, 13.405, true},
    };
    for (const auto &c : cases) {
        source->position = c.known;
        configuration.setLatitude(c.storedLat);
        configuration.setLongitude(c.storedLng);
        EXPECT_EQ(service.locationChanged(), c.changed) << c.name;
    }

    // Without consent the position is unknown here, so it never triggers a new track.
    source->position = GeoPosition{1, 2};
    store("denied");
    EXPECT_FALSE(service.locationChanged());
}

TEST(DeviceLocationNmea, ReplayedPositionReachesTheProvider)
{
    // A canned fix (52.5200 N, 13.4050 E) replayed through Qt's NMEA plugin.
    auto sentence = [](const QByteArray &body) -> QByteArray {
        char sum = 0;
        for (const char ch : body)
            sum = char(sum ^ ch);
        return '$' + body + '*' + QByteArray::number(uchar(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fix.nmea"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (int i = 0; i < 5; ++i) {
        const QByteArray time = "1200" + QByteArray::number(i).rightJustified(2, '0') + ".00";
        out.write(sentence("GPRMC," + time + ",A,5231.200,N,01324.300,E,0.0,0.0,010124,,,A"));
    }
    out.close();

    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    defaults.setString(sv::settings::user::locationAuthorization.key(), QStringLiteral("authorized"));
    platform::LocationProvider provider(
        defaults, std::make_unique<platform::QtPositionSource>(
                      QStringLiteral("nmea"), QVariantMap{{QStringLiteral("nmea.source"), QUrl::fromLocalFile(file).toString()}}));
    ASSERT_EQ(provider.authorizationStatus(), LocationAuthorization::authorized);
    EXPECT_FALSE(provider.lastKnownPosition().has_value()); // asks for the first fix
    ASSERT_TRUE(test::waitUntil([&] { return provider.lastKnownPosition().has_value(); }, 10000));
    const auto position = provider.lastKnownPosition();
    ASSERT_TRUE(position.has_value());
    EXPECT_NEAR(position->latitude, 52.52, 1e-6);
    EXPECT_NEAR(position->longitude, 13.405, 1e-6);
}
