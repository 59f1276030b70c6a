// The application's session bus connection against a private bus: the claim of the instance's name.

#include "platform/desktop/BusConnection.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace sv::platform;

namespace {

class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(5000) && sv::test::waitUntil([this] { return m_daemon.canReadLine(); }, 5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_names))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QProcess m_daemon;
    QStringList m_names;
};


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

