#include "platform/crash/ErrorEvents.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace sv::platform::crash;
using namespace sv::test;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

class ErrorEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_standin = new Standin(); }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override { s_standin->reset(); }

    static QString dsn() { return QStringLiteral("http://%1@127.0.0.1:%2/errors/7").arg(kKey).arg(s_standin->port()); }
    static QJsonArray events()
    {
        return QJsonDocument::fromJson(s_standin->get(QStringLiteral("/__standin/intakes/errors")))
            .object()
            .value(QStringLiteral("events"))
            .toArray();
    }
    static QJsonObject eventWith(const QString &level)
    {
        for (const auto &e : events()) {
            if (e.toObject().value(QStringLiteral("level")).toString() == level)
                return e.toObject();
        }
        return {};
    }
    static void userScope(Scope &scope, const QString &userId)
    {
        scope.setUser({userId});
        scope.setTag(QStringLiteral("user_id"), userId);
    }

    TempHome home;
    static Standin *s_standin;
};

Standin *ErrorEventsTest::s_standin = nullptr;

TEST_F(ErrorEventsTest, MessagesAndErrorsCarryTheUserAndTheUserIdTag)
{
    ErrorEventClient client;
    ASSERT_TRUE(client.start([](ErrorEventOptions &options) {
        options.dsn = dsn();
        options.appHangTimeoutInterval = 3.0;
        options.enableAppHangTracking = false;
        options.sendDefaultPii = true;
    }));
    client.captureMessage(QStringLiteral("Next track request failed"), [](Scope &s) { userScope(s, QStringLiteral("u-42")); });
    client.captureError({QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("offline")},
                        [](Scope &s) { userScope(s, QString()); });
    ASSERT_TRUE(waitUntil([] { return events().size() == 2; }));

    const QJsonObject message = eventWith(QStringLiteral("info"));
    EXPECT_EQ(message.value(QStringLiteral("message")).toString(), QStringLiteral("Next track request failed"));
    EXPECT_EQ(message.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(), QStringLiteral("u-42"));
    EXPECT_EQ(message.value(QStringLiteral("tags")).toObject(), (QJsonObject{{QStringLiteral("user_id"), QStringLiteral("u-42")}}));
    EXPECT_EQ(message.value(QStringLiteral("event_id")).toString().size(), 32);
    EXPECT_EQ(message.value(QStringLiteral("__project")).toString(), QStringLiteral("7"));

    const QJsonObject error = eventWith(QStringLiteral("error"));
    const QJsonObject exception = error.value(QStringLiteral("exception")).toObject();
    EXPECT_EQ(exception.value(QStringLiteral("domain")).toString(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(exception.value(QStringLiteral("code")).toInt(), -1009);
    EXPECT_EQ(exception.value(QStringLiteral("description")).toString(), QStringLiteral("offline"));
    // Signed out: the empty user id, in the user and in the tag.
    EXPECT_EQ(error.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")), QJsonValue(QString()));
    EXPECT_EQ(error.value(QStringLiteral("tags")).toObject().value(QStringLiteral("user_id")), QJsonValue(QString()));

    const auto requests = s_standin->requests(QStringLiteral("/errors/api/7/events"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header(QStringLiteral("x-errors-key")), kKey);
}

TEST_F(ErrorEventsTest, WithoutPersonalDataTheUserIsLeftOutButTheTagStays)
{
    ErrorEventClient client;
    ASSERT_TRUE(client.start([](ErrorEventOptions &options) {
        options.dsn = dsn();
        options.enableAppHangTracking = false;
    }));
    client.captureMessage(QStringLiteral("m"), [](Scope &s) { userScope(s, QStringLiteral("u-1")); });
    ASSERT_TRUE(waitUntil([] { return events().size() == 1; }));
    EXPECT_FALSE(events()[0].toObject().contains(QStringLiteral("user")));
    EXPECT_EQ(events()[0].toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("user_id")).toString(),
              QStringLiteral("u-1"));
}

TEST_F(ErrorEventsTest, OnlyHttpsOrLoopbackAddressesWithAProjectIdStartTheClient)
{
    const struct {
        QString dsn;
        bool starts;
    } cases[] = {
        {dsn(), true},
        {QStringLiteral("https://%1@ingest.example.com/42").arg(kKey), true},
        {QStringLiteral("http://%1@ingest.example.com/42").arg(kKey), false},
        {QStringLiteral("http://127.0.0.1:%1/errors/abc").arg(s_standin->port()), false},
        {QStringLiteral("ftp://127.0.0.1/42"), false},
        {QString(), false},
    };
    for (const auto &c : cases) {
        LogCapture log;
        ErrorEventClient client;
        EXPECT_EQ(client.start([&](ErrorEventOptions &o) {
            o.dsn = c.dsn;
            o.enableAppHangTracking = false;
        }), c.starts) << c.dsn.toStdString();
        EXPECT_EQ(client.isEnabled(), c.starts);
        EXPECT_FALSE(log.contains(kKey));
    }
    ErrorEventClient off; // never started: captures are dropped
    off.captureMessage(QStringLiteral("dropped"));
    QCoreApplication::processEvents();
    EXPECT_EQ(off.inFlight(), 0);
}

// Returns once `timeouts` whole hang timeouts have gone by as a watchdog of the same timeout sees
// them: the witness, busy from the start with nothing to wake it, reports once its busy spell passes
// the timeout and, woken then, again a timeout later. By then a watchdog with that timeout has looked
// at least as often. `blockMainThread`: the main thread waits without running its loop, as a hanging
// one would.
void letHangTimeoutsPass(std::chrono::milliseconds timeout, int timeouts, bool blockMainThread)
{
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    HangWatchdog witness(timeout, [&](std::chrono::milliseconds) {
        {
            std::lock_guard lock(mutex);
            ++reports;
        }
        reported.notify_all();
    });
    for (int i = 1; i <= timeouts; ++i) {
        const auto passed = [&] { return reports >= i; };
        if (blockMainThread) {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10), passed));
        } else {
            ASSERT_TRUE(waitUntil([&] {
                std::lock_guard lock(mutex);
                return passed();
            }, 10000));
        }
        witness.loopAwake();
    }
}

TEST_F(ErrorEventsTest, TheWatchdogReportsAMainThreadBlockedLongerThanTheHangTimeout)
{
    const std::chrono::milliseconds timeout(150);
    ErrorEventClient client;
    ASSERT_TRUE(client.start([](ErrorEventOptions &options) {
        options.dsn = dsn();
        options.appHangTimeoutInterval = 0.15;
    }));
    // Counted as the stand-in answers them: asking the stand-in for its events would block the main
    // thread itself while the watchdog looks on.
    int sent = 0;
    QObject::connect(&client, &ErrorEventClient::eventSent, &client, [&](bool accepted) {
        EXPECT_TRUE(accepted);
        ++sent;
    });
    // A main thread that keeps running its loop is not hanging, however long it runs.
    ASSERT_NO_FATAL_FAILURE(letHangTimeoutsPass(timeout, 2, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(client.inFlight(), 0);
    EXPECT_EQ(sent, 0);

    // Blocked for two timeouts: one report, queued for the main thread, which sends it once it runs.
    ASSERT_NO_FATAL_FAILURE(letHangTimeoutsPass(timeout, 2, true));
    QCoreApplication::processEvents();
    EXPECT_EQ(client.inFlight() + sent, 1) << "one report per stall";
    ASSERT_TRUE(waitUntil([&] { return sent == 1; }));
    client.close();

    QList<QJsonObject> hangs;
    for (const auto &e : events()) {
        const QJsonObject exception = e.toObject().value(QStringLiteral("exception")).toObject();
        if (exception.value(QStringLiteral("type")).toString() == QStringLiteral("AppHang"))
            hangs.append(exception);
    }
    ASSERT_EQ(hangs.size(), 1);
    EXPECT_EQ(hangs[0].value(QStringLiteral("description")).toString(), QStringLiteral("App hanging for at least 150 ms."));
}

} // namespace
