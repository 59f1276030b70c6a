#include "platform/analytics/AnalyticsClient.h"

#include "ManualClock.h"
#include "RequestCounter.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <unistd.h>

using sv::platform::analytics::AnalyticsClient;
using sv::platform::analytics::AnalyticsOptions;
using namespace sv::test;

namespace {

// Only the status differs from a default answer; a caller can still change other fields, such as
// the delay, before scripting it.
Standin::Answer failing(int status)
{
    Standin::Answer answer;
    answer.status = status;
    return answer;
}

// Used both as the expected request header and as the text that must not turn up in the log.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

class AnalyticsClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_standin = new Standin(); }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    // The server outlives a single test, so without this reset a scripted answer or an uploaded
    // event could leak into the next test's counts.
    void SetUp() override { s_standin->reset(); }

    // Leaves databasePath unset, so two clients made from these options within one test open the
    // same default store. The restart tests rely on that; a test that needs its own store sets the
    // path itself.
    AnalyticsOptions options() const
    {
        AnalyticsOptions o;
        o.token = kToken;
        o.endpoint = QUrl(s_standin->baseUrl() + QStringLiteral("/analytics/batch"));
        return o;
    }
    // Asks the server again on each call, so a polling condition sees new arrivals, while a stored
    // result is a snapshot. A reply that is not a JSON object turns into an empty object, which
    // reads like an intake that received nothing.
    static QJsonObject intake()
    {
        return QJsonDocument::fromJson(s_standin->get(QStringLiteral("/__standin/intakes/analytics"))).object();
    }
    static QJsonArray items() { return intake().value(QStringLiteral("items")).toArray(); }
    static QStringList eventNames()
    {
        QStringList names;
        for (const auto &item : items())
            names << item.toObject().value(QStringLiteral("event")).toString();
        return names;
    }

    // Fixture members outlive the locals of a test body, so clients are destroyed while their home
    // folder and clock still exist.
    TempHome home;
    ScopedManualClock clock;
    static Standin *s_standin;
};

Standin *AnalyticsClientTest::s_standin = nullptr;

TEST_F(AnalyticsClientTest, EventsArriveIntactInOrderWithTheirPropertyTypes)
{
    AnalyticsClient client;
    ASSERT_TRUE(client.initialize(options()));
    // The quotes, semicolon and brackets here and in the property below would break an SQL
    // statement pasted together from text, so both must come back unchanged.
    const QString awkward = QStringLiteral("it's \"odd\"; DROP TABLE queue; --");
    client.track(QStringLiteral("layer_changed"), QJsonObject{{QStringLiteral("value"), QStringLiteral("101, 205")}});
    client.track(awkward, QJsonObject{{QStringLiteral("last_vol"), 0.6}, {QStringLiteral("q"), QStringLiteral("a'b);")}});
    client.track(QStringLiteral("app_opened"));

    ASSERT_TRUE(client.flushAndWait(5000));
    EXPECT_EQ(client.queuedCount(), 0);
    EXPECT_EQ(eventNames(), (QStringList{QStringLiteral("layer_changed"), awkward, QStringLiteral("app_opened")}));

    const auto all = items();
    const QJsonObject first = all[0].toObject().value(QStringLiteral("properties")).toObject();
    EXPECT_EQ(first.value(QStringLiteral("value")), QJsonValue(QStringLiteral("101, 205")));
    EXPECT_EQ(first.value(QStringLiteral("distinct_id")).toString(), client.distinctId());
    // Exact equality works because the manual clock has not moved since track(), and a millisecond
    // timestamp fits a double without rounding.
    EXPECT_EQ(first.value(QStringLiteral("time")).toDouble(), double(clock.clock.now().toMSecsSinceEpoch()));
    const QJsonObject second = all[1].toObject().value(QStringLiteral("properties")).toObject();
    // A number that was stored as text would come back as a JSON string and fail here.
    EXPECT_TRUE(second.value(QStringLiteral("last_vol")).isDouble());
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("last_vol")).toDouble(), 0.6);
    EXPECT_EQ(second.value(QStringLiteral("q")).toString(), QStringLiteral("a'b);"));
    const QJsonObject third = all[2].toObject().value(QStringLiteral("properties")).toObject();
    // The third event was tracked without properties, so the first event's value must not carry
    // over to it.
    EXPECT_FALSE(third.contains(QStringLiteral("value")));

    const auto requests = s_standin->requests(QStringLiteral("/analytics/batch"));
    // Three events travel in one request, so a batch is not one request per event.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header(QStringLiteral("x-analytics-token")), kToken);
    EXPECT_EQ(requests[0].header(QStringLiteral("content-type")), QStringLiteral("application/json"));
}

// SQLite keeps its write-ahead log and shared memory beside the database under the suffixes -wal
// and -shm, so all three names are occupied before the client starts. The client has to end up
// with files of its own there and leave the old ones untouched.
TEST_F(AnalyticsClientTest, TheQueueIsPrivateAndNeverOpenedThroughALink)
{
    const QString victim = home.path() + QStringLiteral("/victim");
    const QString victimWal = home.path() + QStringLiteral("/victim-wal");
    for (const QString &path : {victim, victimWal}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's file");
    }
    AnalyticsOptions o = options();
    o.databasePath = home.path() + QStringLiteral("/data/queue/analytics.sqlite");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(o.databasePath).absolutePath()));
    ASSERT_TRUE(QFile::link(victim, o.databasePath));
    ASSERT_TRUE(QFile::link(victimWal, o.databasePath + QStringLiteral("-wal")));
    // A second name of a file is no store of ours either: the other name keeps its bytes and its mode.
    const QString victimShm = home.path() + QStringLiteral("/victim-shm");
    {
        QFile file(victimShm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's file");
        // Read access for others is set on purpose: if the client tightened the mode of this file
        // instead of replacing it, the check after the block would notice.
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    }
    // QFile::link makes a symbolic link on Unix, so the POSIX call is needed to give the same file
    // a second name. isSymLink() cannot detect this kind.
    ASSERT_EQ(::link(QFile::encodeName(victimShm).constData(),
                     QFile::encodeName(o.databasePath + QStringLiteral("-shm")).constData()),
              0);

    {
        AnalyticsClient client;
        ASSERT_TRUE(client.initialize(o));
        client.track(QStringLiteral("app_opened"));
        EXPECT_EQ(client.queuedCount(), 1);
        const QStringList stores = {o.databasePath, o.databasePath + QStringLiteral("-wal"),
                                    o.databasePath + QStringLiteral("-shm")};
        // Checked while the client is still open, because SQLite normally removes the -wal and
        // -shm files when the last connection closes.
        for (const QString &path : stores) {
            const QFileInfo info(path);
            EXPECT_FALSE(info.isSymLink()) << path.toStdString();
            EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0)
                << path.toStdString();
        }
    }
    // Read after the client is gone, so writes made while closing the database are covered too.
    for (const QString &path : {victim, victimWal, victimShm}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("someone else's file")) << path.toStdString();
    }
    EXPECT_EQ(QFileInfo(victimShm).permissions() & (QFile::ReadOther | QFile::WriteOwner),
              QFile::ReadOther | QFile::WriteOwner);
    // Replacing the links must still leave a lasting store: the one event tracked above is found
    // again.
    AnalyticsClient restarted;
    ASSERT_TRUE(restarted.initialize(o));
    EXPECT_EQ(restarted.queuedCount(), 1);
}

TEST_F(AnalyticsClientTest, EverythingBeforeInitialisationIsDropped)
{
    AnalyticsClient client;
    EXPECT_FALSE(client.isInitialized());
    client.track(QStringLiteral("app_opened"));
    client.identify(QStringLiteral("u-1"));
    client.registerSuperProperties({{QStringLiteral("$os"), QStringLiteral("macOS")}});
    client.peopleSet({{QStringLiteral("$email"), QStringLiteral("a@example.com")}});
    // Without initialisation a flush reports failure, whereas the flush of an empty but
    // initialised queue below succeeds without sending a request.
    EXPECT_FALSE(client.flushAndWait(1000));

    ASSERT_TRUE(client.initialize(options()));
    // Earlier calls must not be remembered and applied late: no event, identity or super property
    // from above may appear now.
    EXPECT_EQ(client.queuedCount(), 0);
    EXPECT_NE(client.distinctId(), QStringLiteral("u-1"));
    EXPECT_TRUE(client.superProperties().isEmpty());
    EXPECT_TRUE(client.flushAndWait(5000));
    EXPECT_TRUE(s_standin->requests(QStringLiteral("/analytics/batch")).isEmpty());
}

TEST_F(AnalyticsClientTest, SuperPropertiesProfileIdentifyAndReset)
{
    AnalyticsClient client;
    ASSERT_TRUE(client.initialize(options()));
    const QString anonymous = client.distinctId();
    EXPECT_FALSE(anonymous.isEmpty());

    client.registerSuperProperties({{QStringLiteral("$os"), QStringLiteral("macOS")}, {QStringLiteral("user_id"), QStringLiteral("u-42")}});
    client.identify(QStringLiteral("u-42"));
    client.track(QStringLiteral("login"));
    client.track(QStringLiteral("play"), QJsonObject{{QStringLiteral("$os"), QStringLiteral("given")}});
    client.peopleSet({{QStringLiteral("$email"), QStringLiteral("a@example.com")}, {QStringLiteral("$name"), QStringLiteral("Ann")}});
    // Reset comes before the flush, while the first three items are still queued. They must keep
    // u-42, which shows that identity is stamped when an item is queued and not when it is sent.
    client.reset();
    client.track(QStringLiteral("logout"));
    ASSERT_TRUE(client.flushAndWait(5000));

    const auto all = items();
    // Two events, one profile update and the logout event; registerSuperProperties, identify and
    // reset queue nothing themselves.
    ASSERT_EQ(all.size(), 4);
    const auto props = [&](int i) { return all[i].toObject().value(QStringLiteral("properties")).toObject(); };
    EXPECT_EQ(props(0).value(QStringLiteral("$os")).toString(), QStringLiteral("macOS"));
    EXPECT_EQ(props(0).value(QStringLiteral("user_id")).toString(), QStringLiteral("u-42"));
    EXPECT_EQ(props(0).value(QStringLiteral("distinct_id")).toString(), QStringLiteral("u-42"));
    EXPECT_EQ(props(1).value(QStringLiteral("$os")).toString(), QStringLiteral("given")); // the event's own wins

    const QJsonObject profile = all[2].toObject();
    EXPECT_EQ(profile.value(QStringLiteral("kind")).toString(), QStringLiteral("profile_set"));
    EXPECT_EQ(profile.value(QStringLiteral("distinct_id")).toString(), QStringLiteral("u-42"));
    // Comparing the whole object also proves that super properties such as user_id are not merged
    // into a profile update.
    EXPECT_EQ(props(2), (QJsonObject{{QStringLiteral("$email"), QStringLiteral("a@example.com")}, {QStringLiteral("$name"), QStringLiteral("Ann")}}));

    // After reset: a new anonymous identity and no super properties.
    EXPECT_FALSE(props(3).contains(QStringLiteral("$os")));
    const QString afterReset = props(3).value(QStringLiteral("distinct_id")).toString();
    EXPECT_NE(afterReset, QStringLiteral("u-42"));
    EXPECT_NE(afterReset, anonymous);
}

TEST_F(AnalyticsClientTest, TheQueueSurvivesAFailedUploadAndARestartAndKeepsItsOrder)
{
    // The scripted failure answers one request; the second client's upload reaches the intake
    // normally.
    s_standin->script(QStringLiteral("POST"), QStringLiteral("/analytics/batch"), failing(500));
    QString identity;
    {
        AnalyticsClient first;
        ASSERT_TRUE(first.initialize(options()));
        first.identify(QStringLiteral("u-7"));
        first.registerSuperProperties({{QStringLiteral("$app_version"), QStringLiteral("2.0.0")}});
        first.track(QStringLiteral("e1"));
        first.track(QStringLiteral("e2"));
        EXPECT_FALSE(first.flushAndWait(5000));
        EXPECT_EQ(first.queuedCount(), 2);
        identity = first.distinctId();
    }
    // Had the refused batch been taken in, the retry would deliver e1 and e2 twice.
    EXPECT_TRUE(items().isEmpty());

    AnalyticsClient second; // same database in the data folder
    ASSERT_TRUE(second.initialize(options()));
    EXPECT_EQ(second.queuedCount(), 2);
    EXPECT_EQ(second.distinctId(), identity);
    second.track(QStringLiteral("e3"));
    ASSERT_TRUE(second.flushAndWait(5000));
    EXPECT_EQ(eventNames(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}));
    // Only the first client registered this super property, yet e3, tracked by the second, carries
    // it, so super properties are stored along with the queue and the identity.
    EXPECT_EQ(items()[2].toObject().value(QStringLiteral("properties")).toObject().value(QStringLiteral("$app_version")).toString(),
              QStringLiteral("2.0.0"));
    // One refused upload and one accepted upload that holds all three events.
    EXPECT_EQ(s_standin->requests(QStringLiteral("/analytics/batch")).size(), 2);
}

TEST_F(AnalyticsClientTest, AQuitFlushThatRunsOutOfTimeKeepsTheEventsOnDisk)
{
    Standin::Answer slow = failing(503); // answers late, and never reaches the intake
    slow.delayMs = 3000;
    s_standin->script(QStringLiteral("POST"), QStringLiteral("/analytics/batch"), slow);
    {
        AnalyticsClient client;
        ASSERT_TRUE(client.initialize(options()));
        client.track(QStringLiteral("app_quit"));
        client.track(QStringLiteral("app_closed"));
        // The 200 ms limit ends long before the 3000 ms answer, so the call gives up while the
        // request is open. Items may leave the queue only once the server has accepted them.
        EXPECT_FALSE(client.flushAndWait(200));
        EXPECT_EQ(client.queuedCount(), 2);
    } // quits with the upload still open

    AnalyticsClient next;
    ASSERT_TRUE(next.initialize(options()));
    EXPECT_EQ(next.queuedCount(), 2);
}

TEST_F(AnalyticsClientTest, AFullQueueDropsTheOldestWithOneWarningAndSendsInBatches)
{
    LogCapture log;
    AnalyticsOptions o = options();
    // Eight events against a limit of 5 push out ev0, ev1 and ev2, which is three drops but a
    // single warning.
    o.maxQueuedItems = 5;
    o.batchSize = 2;
    AnalyticsClient client;
    ASSERT_TRUE(client.initialize(o));
    for (int i = 0; i < 8; ++i)
        client.track(QStringLiteral("ev%1").arg(i));
    EXPECT_EQ(client.queuedCount(), 5);
    EXPECT_EQ(log.count(QStringLiteral("Analytics queue is full")), 1);

    ASSERT_TRUE(client.flushAndWait(5000));
    EXPECT_EQ(eventNames(), (QStringList{QStringLiteral("ev3"), QStringLiteral("ev4"), QStringLiteral("ev5"),
                                         QStringLiteral("ev6"), QStringLiteral("ev7")}));
    // Five items in batches of 2 go out as 2 + 2 + 1, so one flush sends three batches.
    EXPECT_EQ(intake().value(QStringLiteral("batches")).toInt(), 3);
}

TEST_F(AnalyticsClientTest, TheFlushTimerSendsEveryInterval)
{
    AnalyticsClient client;
    ASSERT_TRUE(client.initialize(options())); // 60 s
    client.track(QStringLiteral("app_opened"));
    // Created before the clock moves, so it sees a request that starts inside advance().
    RequestCounter batches;
    clock.clock.advance(59'999);
    EXPECT_EQ(batches.count(), 0);
    clock.clock.advance(1);
    EXPECT_GT(batches.count(), 0) << "the batch goes out as the interval ends";
    // The send starts with the clock, but the reply travels over a real connection, so arrival has
    // to be polled.
    ASSERT_TRUE(waitUntil([] { return items().size() == 1; }));

    client.track(QStringLiteral("play"));
    // A second full interval shows that the timer repeats and does not fire just once.
    clock.clock.advance(60'000);
    ASSERT_TRUE(waitUntil([] { return items().size() == 2; }));
    EXPECT_EQ(eventNames(), (QStringList{QStringLiteral("app_opened"), QStringLiteral("play")}));
}

TEST_F(AnalyticsClientTest, AnEndpointOtherThanHttpsOrLoopbackIsNeverContacted)
{
    int n = 0;
    // Plain http to a remote host, a foreign scheme on a loopback address, and a local file:
    // neither a loopback host nor a known scheme is enough alone.
    for (const char *address : {"http://analytics.example.com/batch", "ftp://127.0.0.1/batch", "file:///tmp/batch"}) {
        LogCapture log;
        AnalyticsOptions o = options();
        o.endpoint = QUrl(QString::fromLatin1(address));
        // Each round needs its own store; the refused event stays queued, so a shared one would
        // hold 2 events in the second round.
        o.databasePath = home.path() + QStringLiteral("/refused-%1.sqlite").arg(n++);
        AnalyticsClient client;
        // Initialisation succeeds even with a refused endpoint, so events are still collected and
        // only the sending fails.
        ASSERT_TRUE(client.initialize(o));
        client.track(QStringLiteral("app_opened"));
        EXPECT_FALSE(client.flushAndWait(1000)) << address;
        EXPECT_EQ(client.queuedCount(), 1) << address;
        EXPECT_TRUE(log.contains(QStringLiteral("Analytics endpoint refused"))) << address;
        EXPECT_FALSE(log.contains(kToken));
    }
}

} // namespace
