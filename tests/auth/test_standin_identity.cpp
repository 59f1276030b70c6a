// The stand-in identity service refuses what the service refuses, so that a client that drifts from
// the protocol fails here: a request of another media type, and a password claim whose TIMESTAMP is
// not a time the service reads, not the service's own text of it, or not the time it is.

#include "platform/identity/Srp.h"

#include "IdentityFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>

using namespace sv::platform::identity;

namespace {

const QString kEmail = QStringLiteral("listener@example.com");
const QString kPassword = QStringLiteral("Passw0rd1");

class StandinIdentityTest : public IdentityFixture {
protected:
    struct Reply {
        int status = 0;
        QString error; // the error name the service gave, if any
        QJsonObject body;
    };

    Reply call(const QByteArray &operation, const QJsonObject &body,
               const QByteArray &contentType = QByteArrayLiteral("application/x-amz-json-1.1"))
    {
        QNetworkRequest request(config().endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService." + operation);
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(sv::test::waitUntil([&] { return reply->isFinished(); }));
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = QJsonDocument::fromJson(reply->readAll()).object();
        out.error = QString::fromLatin1(reply->rawHeader("x-amzn-ErrorType")).section(QLatin1Char(':'), 0, 0);
        return out;
    }

    // A whole password exchange whose claim is signed over `timestamp`; the answer to the claim.
    Reply signInAt(const QString &timestamp)
    {
        const auto session = SrpSession::create();
        const Reply started = call("InitiateAuth", {
            {QStringLiteral("AuthFlow"), QStringLiteral("USER_SRP_AUTH")},
            {QStringLiteral("ClientId"), config().appClientId},
            {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("USERNAME"), kEmail},
                                                          {QStringLiteral("SRP_A"), QString::fromLatin1(session->publicHex())}}},
        });
        EXPECT_EQ(started.status, 200);
        const QJsonObject p = started.body.value(QStringLiteral("ChallengeParameters")).toObject();
        const QString userId = p.value(QStringLiteral("USER_ID_FOR_SRP")).toString();
        const QString block = p.value(QStringLiteral("SECRET_BLOCK")).toString();
        const auto claim = session->passwordClaim(config().poolName(), userId, kPassword,
                                                  p.value(QStringLiteral("SALT")).toString().toLatin1(),
                                                  p.value(QStringLiteral("SRP_B")).toString().toLatin1(),
                                                  block.toLatin1(), timestamp);
        EXPECT_TRUE(claim);
        return call("RespondToAuthChallenge", {
            {QStringLiteral("ChallengeName"), QStringLiteral("PASSWORD_VERIFIER")},
            {QStringLiteral("ClientId"), config().appClientId},
            {QStringLiteral("ChallengeResponses"),
             QJsonObject{{QStringLiteral("USERNAME"), userId},
                         {QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"), block},
                         {QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), QString::fromLatin1(claim.value_or(QByteArray()))},
                         {QStringLiteral("TIMESTAMP"), timestamp}}},
        });
    }

    QNetworkAccessManager network;
};

} // namespace

TEST_F(StandinIdentityTest, AnswersOnlyItsOwnMediaType)
{
    addUser(kEmail, kPassword);
    const QJsonObject body{{QStringLiteral("ClientId"), config().appClientId}, {QStringLiteral("Username"), kEmail}};
    EXPECT_EQ(call("ForgotPassword", body).status, 200);
    for (const char *type : {"application/json", "application/x-amz-json-1.0", "text/plain",
                             "application/x-www-form-urlencoded"}) {
        SCOPED_TRACE(type);
        const Reply reply = call("ForgotPassword", body, type);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.error, QStringLiteral("UnknownOperationException"));
    }
    EXPECT_TRUE(code(kEmail, "reset").size() == 6); // from the one request that was answered
}

TEST_F(StandinIdentityTest, PasswordClaimHoldsOnlyForTheServiceTimeInItsOwnText)
{
    addUser(kEmail, kPassword);
    // A day with one digit, so that a padded day can be tried.
    const QDateTime now(QDate(2026, 3, 5), QTime(7, 3, 9), QTimeZone::utc()); // a Thursday
    setServiceClock(now);
    const struct {
        QString timestamp;
        const char *error; // empty: signed in
    } cases[] = {
        {QStringLiteral("Thu Mar 5 07:03:09 UTC 2026"), ""},
        {srp::timestamp(now.addSecs(150)), ""},
        {srp::timestamp(now.addSecs(-150)), ""},
        {QStringLiteral("Xyz Mar 5 07:03:09 UTC 2026"), "InvalidParameterException"},
        {QStringLiteral("Thu Mrz 5 07:03:09 UTC 2026"), "InvalidParameterException"},
        {QStringLiteral("Thu Feb 30 07:03:09 UTC 2026"), "InvalidParameterException"},
        {QStringLiteral("Thu Mar 5 24:03:09 UTC 2026"), "InvalidParameterException"},
        {QStringLiteral("Thu Mar 5 07:03:09 CET 2026"), "InvalidParameterException"},
        {QStringLiteral("2026-03-05T07:03:09Z"), "InvalidParameterException"},
        {QStringLiteral("Fri Jan 1 00:00:00 UTC 1999"), "NotAuthorizedException"}, // a real time, long past
        {srp::timestamp(now.addSecs(-3600)), "NotAuthorizedException"},
        {srp::timestamp(now.addSecs(3600)), "NotAuthorizedException"},
        {QStringLiteral("Mon Mar 5 07:03:09 UTC 2026"), "NotAuthorizedException"},  // not the date's weekday
        {QStringLiteral("Thu Mar 05 07:03:09 UTC 2026"), "NotAuthorizedException"}, // padded day
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timestamp.toStdString());
        const Reply reply = signInAt(c.timestamp);
        if (!*c.error) {
            EXPECT_EQ(reply.status, 200);
            EXPECT_TRUE(reply.body.value(QStringLiteral("AuthenticationResult")).isObject());
            continue;
        }
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.error, QLatin1String(c.error));
        EXPECT_FALSE(reply.body.contains(QStringLiteral("AuthenticationResult")));
    }
}
