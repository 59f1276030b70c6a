#include "auth/RedirectHandOver.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QProcessEnvironment>

using sv::RedirectHandOver;

namespace {

const QUrl kRedirect(QStringLiteral("tidewood://auth"));

using sv::test::PrivateBus;

} // namespace

TEST(RedirectHandOver, OnlyRedirectAddressesAreRecognised)
{
    const struct {
        const char *address;
        bool accepted;
    } cases[] = {
        {"tidewood://auth?code=abc&state=xyz", true},
        {"tidewood://auth?error=access_denied&error_description=no&state=xyz", true},
        {"tidewood://auth", false},
        {"tidewood://auth?code=abc&state=xyz&next=file:///etc/passwd", false},
        {"tidewood://other?code=abc&state=xyz", false},
        {"tidewood://auth/path?code=abc&state=xyz", false},
        {"tidewood://user@auth?code=abc&state=xyz", false},
        {"tidewood://auth:99?code=abc&state=xyz", false},
        {"tidewood://auth?code=abc&state=xyz#frag", false},
        {"https://auth?code=abc&state=xyz", false},
        {"--some-option", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(RedirectHandOver::isRedirectAddress(QUrl(QString::fromLatin1(c.address)), kRedirect), c.accepted);
    }
    EXPECT_FALSE(RedirectHandOver::isRedirectAddress(
        QUrl(QStringLiteral("tidewood://auth?state=") + QString(9000, QLatin1Char('a'))), kRedirect));
    const auto found = RedirectHandOver::redirectArgument(
        {QStringLiteral("sonvale"), QStringLiteral("--x"), QStringLiteral("tidewood://auth?code=1&state=2")}, kRedirect);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toString(), QStringLiteral("tidewood://auth?code=1&state=2"));
    EXPECT_FALSE(RedirectHandOver::redirectArgument({QStringLiteral("tidewood://auth?code=1")}, kRedirect)); // argv[0]
}

TEST(RedirectHandOver, SecondLaunchHandsTheAddressToTheRunningInstance)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    QList<QUrl> received;
    const QDBusConnection first = bus.connect(QStringLiteral("first"));
    RedirectHandOver running(first, kRedirect, [&received](const QUrl &url) {
        received << url;
        return true;
    });
    ASSERT_TRUE(running.registerInstance());

    // Another instance cannot take the name.
    const QDBusConnection second = bus.connect(QStringLiteral("second"));
    RedirectHandOver other(second, kRedirect, [](const QUrl &) { return true; });
    EXPECT_FALSE(other.registerInstance());

    // The application launched by the browser forwards its argument and ends.
    QProcess launch;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
    launch.setProcessEnvironment(environment);
    const QString address = QStringLiteral("tidewood://auth?code=c0de&state=s7ate");
    launch.start(QStringLiteral(SONVALE_APP), {address});
    ASSERT_TRUE(sv::test::waitUntil([&] { return launch.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QUrl(address));
    // The address carries a one-time code: it is not written to the launch's output.
    const QByteArray output = launch.readAllStandardOutput() + launch.readAllStandardError();
    EXPECT_FALSE(output.contains("c0de"));

    // Through the bus directly: anything but a redirect address is dropped.
    const auto call = [&](const QString &text) {
        QDBusMessage message = QDBusMessage::createMethodCall(RedirectHandOver::serviceName(), RedirectHandOver::objectPath(),
                                                              RedirectHandOver::interfaceName(), QStringLiteral("OpenUrl"));
        message << text;
        return second.call(message, QDBus::BlockWithGui, 5000);
    };
    for (const QString &text : {QStringLiteral("file:///etc/passwd"), QStringLiteral("tidewood://auth?cmd=rm")}) {
        EXPECT_EQ(call(text).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(received.size(), 1);
    }
    EXPECT_TRUE(RedirectHandOver::forward(second, QUrl(QStringLiteral("tidewood://auth?code=2&state=3"))));
    EXPECT_EQ(received.size(), 2);
}
