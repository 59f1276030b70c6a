#include "TestSupport.h"
#include "test_device_fakes.h"
#include "test_telemetry_fakes.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "services/device/NetworkMonitorService.h"

#include <gtest/gtest.h>

using namespace sv;
using platform::PathStatus;

namespace {

constexpr PathStatus up = PathStatus::satisfied;
constexpr PathStatus down = PathStatus::unsatisfied;

// A service on a fake monitor with recording analytics, counting "connectivity issue" posts.
struct Monitored {
    explicit Monitored(PathStatus initial)
    {
        engine->setClient(client);
        AnalyticManager analytics(AnalyticEngineList{engine});
        analytics.initializeEngines(QStringLiteral("token"));
        client->clear();
        auto fake = std::make_unique<test::FakePathMonitor>(initial);
        monitor = fake.get();
        service = std::make_unique<NetworkMonitorService>(std::move(fake), analytics);
        platform::NotificationCenter::defaultCenter().observe(NotificationName::connectivityIssue, &context,
                                                              [this](const QVariantMap &) { ++posts; });
    }
    QStringList events() const
    {
        QStringList names;
        for (const auto &call : client->tracked())
            names.append(call.text);
        return names;
    }

    std::shared_ptr<test::RecordingAnalyticsClient> client = std::make_shared<test::RecordingAnalyticsClient>();
    std::shared_ptr<ProductAnalyticsEngine> engine = std::make_shared<ProductAnalyticsEngine>();
    QObject context;
    int posts = 0;
    test::FakePathMonitor *monitor = nullptr;
    std::unique_ptr<NetworkMonitorService> service;
};

} // namespace

TEST(DeviceReachability, PathUpdatesSendEventsAndPostOncePerChange)
{
    struct Case {
        const char *name;
        QList<PathStatus> updates; // the first is the one delivered by start()
        QStringList events;
        int posts;
        bool connected;
    };
    const QString problem = QStringLiteral("connection_problem");
    const QString restored = QStringLiteral("connection_restored");
    const QList<Case> cases = {
        {"first update connected", {up}, {}, 0, true},
        {"first update without network", {down}, {problem}, 1, false},
        {"two updates without network", {down, down}, {problem, problem}, 1, false},
        {"loss then recovery", {up, down, up}, {problem, restored}, 2, true},
        {"start offline then recovery", {down, up}, {problem, restored}, 2, true},
        {"connected twice", {up, up}, {}, 0, true},
        {"flapping", {down, up, down}, {problem, restored, problem}, 3, false},
    };
    for (const auto &c : cases) {
        Monitored m(c.updates.first());
        EXPECT_TRUE(m.service->isConnected()) << c.name << ": connected before start";
        m.service->start();
        for (qsizetype i = 1; i < c.updates.size(); ++i)
            m.monitor->update(c.updates[i]);
        EXPECT_EQ(m.events(), c.events) << c.name;
        EXPECT_EQ(m.posts, c.posts) << c.name;
        EXPECT_EQ(m.service->isConnected(), c.connected) << c.name;
        for (const auto &call : m.client->tracked())
            EXPECT_FALSE(call.properties.has_value()) << c.name << ": events carry no properties";
    }
}

TEST(DeviceReachability, StartsOnceAndCancelsTheMonitorWhenDestroyed)
{
    Monitored m(down);
    m.service->start();
    m.service->start();
    EXPECT_EQ(m.monitor->starts, 1);
    EXPECT_EQ(m.posts, 1);

    bool cancelled = false;
    m.monitor->cancelledOut = &cancelled;
    m.service.reset();
    EXPECT_TRUE(cancelled);
}

TEST(DeviceReachability, SystemMonitorDeliversOneUpdateRightAfterStart)
{
    // In a container no reachability backend may load; the path then counts as satisfied.
    platform::SystemPathMonitor monitor;
    QList<PathStatus> updates;
    monitor.start([&](PathStatus status) { updates.append(status); });
    ASSERT_EQ(updates.size(), 1);
    monitor.cancel();
}
