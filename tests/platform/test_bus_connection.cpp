// The application's session bus connection against a private bus: the claim of the instance's name, and
// a connection that goes on answering after a call of any size.

#include "platform/desktop/BusConnection.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QProcess>

#include <gtest/gtest.h>

using namespace sv::platform;

namespace {

using sv::test::PrivateBus;

// An object of the main thread on the bus, as the application's are.
class Answering final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.sonvale.Test")
public:
    int received = 0;
public Q_SLOTS:
    Q_SCRIPTABLE int Ping() { return 7; }
    Q_SCRIPTABLE void Take(const QString &text) { received += text.isEmpty() ? 0 : 1; }
};

// Calls `method` on the test object through `caller` and waits for the answer; its type, or an invalid
// message type when none came in `timeoutMs`.
QDBusMessage::MessageType callAndWait(const QDBusConnection &caller, const QString &method, const QVariantList &arguments,
                                      int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("io.sonvale.Test"), QStringLiteral("/test"),
                                                       QStringLiteral("io.sonvale.Test"), method);
    call.setArguments(arguments);
    QDBusPendingCall pending = caller.asyncCall(call, timeoutMs);
    QDBusPendingCallWatcher watcher(pending);
    // The answer comes through this thread's event loop, which also runs the object.
    EXPECT_TRUE(sv::test::waitUntil([&] { return watcher.isFinished(); }, timeoutMs + 1000));
    return watcher.isFinished() ? watcher.reply().type() : QDBusMessage::InvalidMessage;
}

} // namespace

TEST(BusConnection, OfConnectionsClaimingTheNameExactlyOneOwnsItAndNoBusIsUnavailable)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    const QDBusConnection second = bus.connect(QStringLiteral("claim-second"));
    {
        const QDBusConnection first = bus.connect(QStringLiteral("claim-first"));
        EXPECT_EQ(claimBusName(first, QStringLiteral("io.sonvale.Claim")).claim, BusNameClaim::owned);
        EXPECT_EQ(claimBusName(second, QStringLiteral("io.sonvale.Claim")).claim, BusNameClaim::taken);
    }
    // Not queued: the owner leaving does not hand the name to the loser.
    QDBusConnection::disconnectFromBus(QStringLiteral("claim-first"));
    ASSERT_TRUE(sv::test::waitUntil([&] {
        return !second.interface()->isServiceRegistered(QStringLiteral("io.sonvale.Claim")).value();
    }));
    EXPECT_EQ(claimBusName(second, QStringLiteral("io.sonvale.Claim")).claim, BusNameClaim::owned);
    EXPECT_EQ(claimBusName(second, QStringLiteral("io.sonvale.Claim")).claim, BusNameClaim::owned); // already

    const BusNameClaimResult none = claimBusName(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                               QStringLiteral("claim-none")),
                                                 QStringLiteral("io.sonvale.Claim"));
    QDBusConnection::disconnectFromBus(QStringLiteral("claim-none"));
    EXPECT_EQ(none.claim, BusNameClaim::unavailable);
    EXPECT_FALSE(none.error.isEmpty());
}

TEST(BusConnection, AConnectionKeepsAnsweringAfterACallLargerThanTheClientLibrarysReadLimit)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    QDBusConnection service = bus.connect(QStringLiteral("large-service"));
    ASSERT_TRUE(keepReadingLargeMessages(service));
    Answering object;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/test"), &object, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("io.sonvale.Test")));
    const QDBusConnection caller = bus.connect(QStringLiteral("large-caller"));
    ASSERT_EQ(callAndWait(caller, QStringLiteral("Ping"), {}, 5000), QDBusMessage::ReplyMessage);

    // Two calls of 96 MiB (the client library stops reading past 63 MiB of messages not yet freed).
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(callAndWait(caller, QStringLiteral("Take"), {QString(96 * 1024 * 1024, QLatin1Char('a'))}, 60000),
                  QDBusMessage::ReplyMessage);
    }
    EXPECT_EQ(object.received, 2);
    EXPECT_EQ(callAndWait(caller, QStringLiteral("Ping"), {}, 5000), QDBusMessage::ReplyMessage);

    EXPECT_FALSE(keepReadingLargeMessages(QDBusConnection(QStringLiteral("not-connected"))));
}

#include "test_bus_connection.moc"
