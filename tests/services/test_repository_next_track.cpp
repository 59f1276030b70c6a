// The next-track request against the stand-in backend.
#include "test_repository_fixture.h"

#include "ManualClock.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QJsonObject>

using namespace sv;
using sv::test::runTask;

namespace {

class NextTrackTest : public test::RepositoryTest {
protected:
    NextTrackTest()
    {
        // The count goes up for each userIsDeactivated post received, so a test can tell one post
        // from two. It runs on through the test unless set back to 0, as the table of answers does
        // for each case.
        platform::NotificationCenter::defaultCenter().observe(NotificationName::userIsDeactivated, &context,
                                                              [this](const QVariantMap &) { ++deactivated; });
    }

    QObject context;
    int deactivated = 0;
    // Captures from the fixture's construction on, so a count taken at the end of a test covers
    // the whole of it unless the log is cleared in between.
    test::LogCapture log;
};

QByteArray answerBody(const QJsonObject &members)
{
    QJsonObject body{{QStringLiteral("success"), true}, {QStringLiteral("message"), QStringLiteral("ok")}};
    // insert() replaces a value that is already there, so a member passed in wins over the default
    // success and message.
    for (auto it = members.begin(); it != members.end(); ++it)
        body.insert(it.key(), it.value());
    return QJsonDocument(body).toJson();
}

// A missing coordinate is left out of the object altogether, not written as null or 0. That makes
// it possible to build an answer with a latitude and no longitude.
QJsonObject weatherAt(std::optional<double> lat, std::optional<double> lng)
{
    QJsonObject weather{{QStringLiteral("region"), QStringLiteral("Somewhere")}};
    if (lat)
        weather.insert(QStringLiteral("lat"), *lat);
    if (lng)
        weather.insert(QStringLiteral("lng"), *lng);
    return QJsonObject{{QStringLiteral("weather"), weather}};
}

} // namespace

TEST_F(NextTrackTest, BodyMembersAndHeaders)
{
    struct Case {
        QTime time;
        std::optional<GeoPosition> where;
        int hour;
    };
    // The hour is cut, not rounded: 23:30 gives 23, not 24 or 0, and 0:10 gives 0, the lowest
    // value. The cases also pair an unknown position with a known one.
    const Case cases[] = {
        {QTime(23, 30), std::nullopt, 23},
        {QTime(0, 10), GeoPosition{48.137, 11.575}, 0},
    };
    for (const auto &c : cases) {
        standin->reset();
        test::ScopedManualClock clock;
        clock.clock.setWallClock(QDateTime(QDate(2024, 5, 1), c.time));
        position.position = c.where;

        const auto answer = runTask(repository.requestTrack());
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->success);

        const auto sent = standin->requests(QStringLiteral("/sonvale"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, QStringLiteral("POST"));
        EXPECT_EQ(sent[0].header(QStringLiteral("authorization")), QStringLiteral("test-id-token"));
        EXPECT_EQ(sent[0].header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        EXPECT_EQ(sent[0].header(QStringLiteral("accept")), QStringLiteral("application/json, text/plain, */*"));

        const QJsonObject body = sent[0].json();
        // keys() comes back sorted, so the expected names are in alphabetical order. The exact
        // comparison fails on an extra member as well as on a missing one, and lat and lng are
        // there even when the position is unknown.
        EXPECT_EQ(body.keys(),
                  (QStringList{QStringLiteral("audio_format"), QStringLiteral("current_hour"),
                               QStringLiteral("current_ver"), QStringLiteral("include_weather"), QStringLiteral("lat"),
                               QStringLiteral("lng"), QStringLiteral("os"), QStringLiteral("platform")}));
        EXPECT_EQ(body.value(QStringLiteral("current_ver")), QStringLiteral("2.0.0"));
        EXPECT_EQ(body.value(QStringLiteral("platform")), QStringLiteral("desktop"));
        EXPECT_EQ(body.value(QStringLiteral("os")), QStringLiteral("macos"));
        EXPECT_EQ(body.value(QStringLiteral("include_weather")), QJsonValue(true));
        EXPECT_EQ(body.value(QStringLiteral("audio_format")), QStringLiteral("mp3"));
        EXPECT_EQ(body.value(QStringLiteral("current_hour")), QJsonValue(c.hour));
        if (c.where) {
            EXPECT_DOUBLE_EQ(body.value(QStringLiteral("lat")).toDouble(), c.where->latitude);
            EXPECT_DOUBLE_EQ(body.value(QStringLiteral("lng")).toDouble(), c.where->longitude);
        } else {
            EXPECT_TRUE(sent[0].body.contains("\"lat\": 0,") || sent[0].body.contains("\"lat\": 0\n"))
                << sent[0].body.toStdString();
            EXPECT_TRUE(sent[0].body.contains("\"lng\": 0,") || sent[0].body.contains("\"lng\": 0\n"))
                << sent[0].body.toStdString();
        }
    }
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("SonvaleRepository.Network: Song request response: 200")), 2);
}

TEST_F(NextTrackTest, NotSignedInSendsNothingAndReports)
{
    tokens.signedIn = false;
    const auto answer = runTask(repository.requestTrack());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ServiceErrorKind::SignedOut);
    EXPECT_TRUE(standin->requests(QStringLiteral("/sonvale")).isEmpty());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Failed to get access token to request a track.")});
    EXPECT_EQ(reports().size(), 1);

    // No provider installed at all counts as signed out too.
    SonvaleRepositoryEnvironment environment;
    environment.host = standin->baseUrl();
    environment.configuration = &config;
    environment.crash = &crash;
    // The environment above has no auth set, and a shared provider could step in for it; this
    // makes sure there is none before the request is made.
    ASSERT_EQ(TokenProvider::shared(), nullptr);
    EXPECT_FALSE(runTask(SonvaleRepository(environment).requestTrack()));
    EXPECT_TRUE(standin->requests(QStringLiteral("/sonvale")).isEmpty());
}

TEST_F(NextTrackTest, NoAnswerIsOfflineAndAGoneRepositoryIsNotTouched)
{
    // A port where nothing listens: no answer at all.
    SonvaleRepositoryEnvironment environment;
    environment.host = QStringLiteral("http://127.0.0.1:1");
    environment.configuration = &config;
    environment.crash = &crash;
    environment.auth = &tokens;
    const auto answer = runTask(SonvaleRepository(environment).requestTrack());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, ServiceErrorKind::Offline);

    // The repository goes while its request is on the wire (a server that takes it and never answers);
    // when the connection closes, the task ends without touching what is gone.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    environment.host = QStringLiteral("http://127.0.0.1:") + QString::number(silent.serverPort());
    auto doomed = std::make_unique<SonvaleRepository>(environment);
    auto task = doomed->requestTrack();
    QTcpSocket *connection = nullptr;
    // Waiting for bytes, not only for a connection, makes sure the request has really been sent
    // before the repository is destroyed; otherwise the task might end at an earlier step and miss
    // the case meant here.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!connection && silent.hasPendingConnections())
            connection = silent.nextPendingConnection();
        return connection && connection->bytesAvailable() > 0;
    }));
    doomed.reset();
    silent.close(); // nothing to retry against
    // The socket is a child of silent, and close() only stops the listening, so the pointer still
    // holds here. The task is held apart from the repository, which lets it be run to its end
    // after the reset.
    connection->abort();
    const auto late = runTask(std::move(task));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, ServiceErrorKind::Offline);
}

TEST_F(NextTrackTest, AnswersAreJudgedByStatusAndSuccess)
{
    const QByteArray fullSuccess = answerBody(weatherAt(10.5, 20.25));
    const QByteArray refused = QJsonDocument(QJsonObject{{QStringLiteral("success"), false},
                                                         {QStringLiteral("message"), QStringLiteral("gone")}})
                                   .toJson();
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        bool returned;
        QList<QString> recorded; // descriptions, in order
        bool debugLine;
        bool deactivated;
        bool coordinatesStored;
        std::optional<ServiceErrorKind> error; // why no track came back, as the managers are told
    };
    const QString prefix = QStringLiteral("Failed to get a new song. Status code: ");
    // A 401 is settled by the status alone: its body would decode with success, yet no track,
    // debug line or coordinates come of it. The other statuses go on to the body, so a 500 with
    // success true still returns its track while being recorded as an error. A 500 with success
    // false is recorded twice, once for the status and once for the refusal; a 200 that does not
    // decode is not recorded at all.
    const Case cases[] = {
        {"401 whatever its body",
         401,
         fullSuccess,
         false,
         {prefix + QStringLiteral("401, message: ok")},
         false,
         false,
         false,
         ServiceErrorKind::SignedOut},
        {"500 that decodes with success",
         500,
         fullSuccess,
         true,
         {prefix + QStringLiteral("500, message: ok")},
         true,
         false,
         true,
         std::nullopt},
        {"503 that does not decode",
         503,
         "<html>busy</html>",
         false,
         {prefix + QStringLiteral("503, message: ")},
         true,
         false,
         false,
         ServiceErrorKind::Refused},
        {"200 with success false",
         200,
         refused,
         false,
         {prefix + QStringLiteral("200, message: gone")},
         true,
         true,
         false,
         ServiceErrorKind::Deactivated},
        {"500 with success false",
         500,
         refused,
         false,
         {prefix + QStringLiteral("500, message: gone"), prefix + QStringLiteral("500, message: gone")},
         true,
         true,
         false,
         ServiceErrorKind::Deactivated},
        {"200 that does not decode", 200, "not json", false, {}, true, false, false, ServiceErrorKind::BadAnswer},
        {"200 with lat but no lng", 200, answerBody(weatherAt(10.5, std::nullopt)), true, {}, true, false, false,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::CrashJournal fresh;
        // New clients for each case keep the list of reports to this case alone, which the exact
        // comparison with c.recorded needs.
        crash.setClients(std::make_shared<test::RecordingCrashLogClient>(fresh),
                         std::make_shared<test::RecordingErrorEventClient>(fresh));
        // The starting values 1 and 2 differ from the 10.5 and 20.25 in the answers, so an
        // overwritten coordinate shows. With a latitude but no longitude both must stay as they
        // were: the coordinates are stored as a pair or not at all.
        config.setLatitude(1);
        config.setLongitude(2);
        deactivated = 0;
        log.clear();
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), {c.status, c.body});

        const auto answer = runTask(repository.requestTrack());
        EXPECT_EQ(bool(answer), c.returned);
        const auto error = answer.errorIfAny();
        // A returned track has no error to read, so the kind is taken only when there is one;
        // nullopt in the table means that there must be none.
        EXPECT_EQ(error ? std::optional(error->kind) : std::nullopt, c.error);

        QList<QString> recorded;
        for (const auto &call : fresh.calls()) {
            if (call.op == QLatin1String("record")) {
                EXPECT_EQ(call.error.domain, QStringLiteral("SonvaleRepositoryError"));
                EXPECT_EQ(call.error.code, c.status);
                recorded.append(call.error.localizedDescription);
            }
        }
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_EQ(log.contains(QStringLiteral("SonvaleRepository.Network: Song request response: ") +
                               QString::number(c.status)),
                  c.debugLine);
        EXPECT_EQ(log.contains(QStringLiteral("SonvaleRepository.Network: Failed to get a new song.")), c.deactivated);
        EXPECT_EQ(deactivated, c.deactivated ? 1 : 0);
        EXPECT_EQ(config.latitude(), c.coordinatesStored ? 10.5 : 1);
        EXPECT_EQ(config.longitude(), c.coordinatesStored ? 20.25 : 2);
    }
}

TEST_F(NextTrackTest, WeatherCoordinatesAreStoredAndPersisted)
{
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), {200, answerBody(weatherAt(52.52, 13.405))});
    const auto answer = runTask(repository.requestTrack());
    ASSERT_TRUE(answer && answer->weather);
    EXPECT_EQ(config.latitude(), 52.52);
    EXPECT_EQ(config.longitude(), 13.405);
    // A second ConfigurationService on the same defaults has nothing from the first in memory, so
    // it can return these values only if they were written to the store.
    EXPECT_EQ(ConfigurationService(defaults).latitude(), 52.52);
    EXPECT_EQ(ConfigurationService(defaults).longitude(), 13.405);
}
