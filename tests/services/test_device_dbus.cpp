// The notification layer against a private session bus: a dbus-daemon started by the test, with a
// notification server of the test's own registered on it.

#include "TestSupport.h"

#include "services/device/NotificationService.h"

#include <QDBusConnection>
#include <QProcess>

#include <gtest/gtest.h>

using namespace sv;

namespace {

class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        calls.append({summary, body, hints});
        return uint(40 + calls.size());
    }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
};

struct Responses final : platform::NotificationCenterDelegate {
    void willPresent(const platform::UserNotification &, std::function<void(platform::PresentationOptions)> done) override
    {
        done(NotificationService::kForegroundPresentation);
    }
    void didReceive(const platform::NotificationResponse &response, std::function<void()> done) override
    {
        received.append(response.notification.identifier + QLatin1Char('/') + response.actionIdentifier);
        done();
    }
    QStringList received;
};

} // namespace

TEST(DeviceDBus, NotificationsOverAPrivateSessionBus)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }, 5000));
    const QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address); // before the first use of the session bus

    platform::DesktopNotifications centre(std::make_unique<platform::DBusNotificationServer>());
    Responses responses;
    centre.setDelegate(&responses);

    // No server on the bus yet: refused and logged, nothing else happens.
    {
        test::LogCapture log;
        std::optional<bool> granted;
        centre.requestAuthorization(NotificationService::kAuthorizationOptions, [&](bool ok) { granted = ok; });
        ASSERT_TRUE(test::waitUntil([&] { return granted.has_value(); }));
        EXPECT_FALSE(*granted);
        EXPECT_TRUE(log.contains(QStringLiteral("Desktop notifications are unavailable")));
    }

    QDBusConnection serverBus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fake-server"));
    ASSERT_TRUE(serverBus.isConnected());
    FakeNotifications server;
    ASSERT_TRUE(serverBus.registerObject(platform::DBusNotificationServer::kPath, &server,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(serverBus.registerService(platform::DBusNotificationServer::kService));

    std::optional<bool> granted;
    centre.requestAuthorization(NotificationService::kAuthorizationOptions, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    centre.deliver({QStringLiteral("n1"), QStringLiteral("Rain"), QStringLiteral("Heavy rain soon"), {}});
    ASSERT_TRUE(test::waitUntil([&] { return !server.calls.isEmpty(); }));
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("Rain"));
    EXPECT_EQ(server.calls[0].body, QStringLiteral("Heavy rain soon"));
    EXPECT_FALSE(server.calls[0].hints.value(QStringLiteral("transient")).toBool());

    // Once the server's id is back, clicking the notification reaches the delegate (the click is
    // repeated until the reply to Notify has arrived).
    ASSERT_TRUE(test::waitUntil([&] {
        Q_EMIT server.ActionInvoked(41, QStringLiteral("default"));
        return !responses.received.isEmpty();
    }));
    EXPECT_EQ(responses.received.first(), QStringLiteral("n1/default"));

    centre.setDelegate(nullptr);
    serverBus.unregisterService(platform::DBusNotificationServer::kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    daemon.terminate();
    daemon.waitForFinished(3000);
}

#include "test_device_dbus.moc"
