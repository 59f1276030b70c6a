#include "TestSupport.h"
#include "test_device_fakes.h"

#include "services/device/NotificationService.h"

#include <gtest/gtest.h>

using namespace sv;

namespace {

// An upload that records the token and answers with the given confirmation flag.
PushTokenUpload recordingUpload(QStringList &tokens, std::optional<bool> success)
{
    return [&tokens, success](const QString &token) -> QCoro::Task<std::optional<bool>> {
        tokens.append(token);
        co_return success;
    };
}

struct Centre {
    Centre()
    {
        auto fake = std::make_unique<test::FakeNotificationServer>();
        server = fake.get();
        centre = std::make_unique<platform::DesktopNotifications>(std::move(fake));
    }
    test::FakeNotificationServer *server = nullptr;
    std::unique_ptr<platform::DesktopNotifications> centre;
};

} // namespace

TEST(DeviceNotifications, DeviceTokenBecomesLowerCaseHex)
{
    QByteArray thirtyTwo(32, char(0xAB));
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\x0a\xff\x00", 3), QStringLiteral("0aff00")},
        {QByteArray(), QString()},
        {QByteArray("\x01\x23\x45\x67\x89\xab\xcd\xef", 8), QStringLiteral("0123456789abcdef")},
        {thirtyTwo, QStringLiteral("ab").repeated(32)},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(NotificationService::deviceTokenText(bytes), text);
}

TEST(DeviceNotifications, TokenGoesToTheUploadAndTheOutcomeIsPrintedNeverTheToken)
{
    const QByteArray token("\x0a\xff\x00\x42", 4);
    const QString text = QStringLiteral("0aff0042");
    struct Case {
        const char *name;
        bool attached;
        std::optional<bool> success;
        const char *line;
    };
    const Case cases[] = {
        {"confirmed", true, true, "👻 Push token updated: true"},
        {"refused", true, false, "👻 Push token updated: false"},
        {"success missing or no confirmation", true, std::nullopt, "👻 Push token updated: false"},
        {"no upload attached", false, std::nullopt, "👻 Push token updated: false"},
    };
    for (const auto &c : cases) {
        NotificationService service;
        QStringList tokens;
        if (c.attached)
            service.setPushTokenUpload(recordingUpload(tokens, c.success));
        std::optional<bool> reported;
        QObject::connect(&service, &NotificationService::pushTokenUpdated, [&](bool ok) { reported = ok; });
        test::LogCapture log;
        test::StdoutCapture out;
        service.didRegisterDeviceToken(token);
        EXPECT_TRUE(tokens.isEmpty()) << c.name << ": the upload runs in a task of its own, later";
        ASSERT_TRUE(test::waitUntil([&] { return reported.has_value(); })) << c.name;
        EXPECT_EQ(tokens, c.attached ? QStringList{text} : QStringList{}) << c.name;
        EXPECT_EQ(out.lines(), QStringList{QString::fromUtf8(c.line)}) << c.name;
        EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(text)) << c.name << ": token in the log";
    }
}

TEST(DeviceNotifications, ArrivingNotificationIsPresentedAsBannerListSoundAndBadge)
{
    Centre c;
    NotificationService service;
    c.centre->setDelegate(&service);
    const platform::UserNotification note{QStringLiteral("n1"), QStringLiteral("Rain"), QStringLiteral("Heavy rain soon"), {}};
    test::StdoutCapture out;
    c.centre->deliver(note);
    ASSERT_EQ(c.server->shown.size(), 1);
    EXPECT_EQ(c.server->shown[0].options, 27);
    EXPECT_EQ(c.server->shown[0].notification.body, note.body);
    EXPECT_EQ(out.lines(), QStringList{QStringLiteral("Notification received while running: n1: Rain / Heavy rain soon")});

    // Activating it reaches the delegate with the notification; an unknown id reaches nobody.
    struct Responses final : platform::NotificationCenterDelegate {
        void willPresent(const platform::UserNotification &, std::function<void(platform::PresentationOptions)> done) override { done(0); }
        void didReceive(const platform::NotificationResponse &response, std::function<void()> done) override
        {
            received.append(response.notification.identifier + QLatin1Char('/') + response.actionIdentifier);
            done();
        }
        QStringList received;
    } responses;
    c.centre->setDelegate(&responses);
    c.server->activate(1, QStringLiteral("default"));
    c.server->activate(99, QStringLiteral("default"));
    EXPECT_EQ(responses.received, QStringList{QStringLiteral("n1/default")});
    bool completed = false;
    service.didReceive({note, QStringLiteral("default")}, [&] { completed = true; });
    EXPECT_TRUE(completed);

    // Without a delegate nothing is shown.
    c.centre->setDelegate(nullptr);
    c.centre->deliver(note);
    EXPECT_EQ(c.server->shown.size(), 1);
}

TEST(DeviceNotifications, LaunchSetUpAsksOnceAndRemoteRegistrationFails)
{
    for (const bool serverAnswers : {true, false}) {
        Centre c;
        c.server->available = serverAnswers;
        NotificationService service;
        QStringList tokens;
        service.setPushTokenUpload(recordingUpload(tokens, true));
        test::LogCapture log;
        service.setUpAtLaunch(*c.centre);
        EXPECT_EQ(c.centre->delegate(), &service);
        EXPECT_EQ(c.server->probes, 1);
        EXPECT_EQ(c.centre->isAuthorized(), serverAnswers);
        EXPECT_EQ(log.contains(QStringLiteral("Desktop notifications are unavailable: no server answers")), !serverAnswers);
        ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("No remote notifications: ")); }));
        EXPECT_TRUE(tokens.isEmpty()) << "no token without a push service";
        c.centre->setDelegate(nullptr);
    }
}

TEST(DeviceNotifications, NotifyCallCarriesThePresentation)
{
    const platform::UserNotification note{QStringLiteral("n"), QStringLiteral("Title"), QStringLiteral("Body"), {}};
    const QVariantList full = platform::DBusNotificationServer::notifyArguments(note, NotificationService::kForegroundPresentation);
    ASSERT_EQ(full.size(), 8);
    EXPECT_EQ(full[3].toString(), QStringLiteral("Title"));
    EXPECT_EQ(full[4].toString(), QStringLiteral("Body"));
    EXPECT_EQ(full[7].toInt(), -1);
    const QVariantMap hints = full[6].toMap();
    EXPECT_FALSE(hints.value(QStringLiteral("transient")).toBool()) << "listed";
    EXPECT_EQ(hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

    const QVariantMap quiet = platform::DBusNotificationServer::notifyArguments(note, platform::presentBanner)[6].toMap();
    EXPECT_TRUE(quiet.value(QStringLiteral("transient")).toBool());
    EXPECT_TRUE(quiet.value(QStringLiteral("suppress-sound")).toBool());
}
