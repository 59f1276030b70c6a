// An independent public identity client and ours sign in to the stand-in identity service for the same
// account, made and confirmed through the stand-in backend: the stand-in speaks the protocol as that
// client expects it, not only as ours does.

#include "platform/identity/IdentityClient.h"

#include "IdentityFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("cross@example.org");
const QString kPassword = QStringLiteral("Crossw0rd1");

class IndependentClientTest : public IdentityFixture {
protected:
    QJsonObject backend(const QString &path, const QJsonObject &body, const QString &token = {})
    {
        QNetworkRequest request(QUrl(standin().baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("authorization", token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        EXPECT_TRUE(sv::test::waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QNetworkAccessManager network;
};

} // namespace

TEST_F(IndependentClientTest, BothClientsSignInToAnAccountMadeThroughTheBackend)
{
    ASSERT_TRUE(backend(QStringLiteral("/user/signup"), {{QStringLiteral("email"), kEmail},
                                                        {QStringLiteral("first_name"), QStringLiteral("Cross")},
                                                        {QStringLiteral("last_name"), QStringLiteral("Check")},
                                                        {QStringLiteral("password"), kPassword},
                                                        {QStringLiteral("user_locale"), QStringLiteral("en-US")}})
                    .value(QStringLiteral("success")).toBool());
    const QString code = QJsonDocument::fromJson(standin().get(QStringLiteral("/__standin/codes?email=") + kEmail))
                             .object().value(QStringLiteral("code")).toString();
    ASSERT_TRUE(backend(QStringLiteral("/user/confirm-code"), {{QStringLiteral("email"), kEmail}, {QStringLiteral("code"), code}})
                    .value(QStringLiteral("success")).toBool());

    const IdentityConfig c = config();
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(SONVALE_NPM_DIR));
    node.start(QStringLiteral(SONVALE_NODE), {QStringLiteral("crosscheck.js"), standin().baseUrl(), c.userPoolId,
                                              c.appClientId, kEmail, kPassword});
    // A script that could not be started also counts as not running. Its output is then empty, and
    // so is the report, which fails the checks below.
    ASSERT_TRUE(sv::test::waitUntil([&] { return node.state() == QProcess::NotRunning; }, 60000));
    const QByteArray output = node.readAllStandardOutput();
    EXPECT_EQ(node.exitCode(), 0) << output.toStdString() << node.readAllStandardError().toStdString();
    // Standard output is parsed as a whole, so the script may print nothing there but its one JSON
    // object; diagnostics belong on standard error, which is shown if the exit code is not 0.
    const QJsonObject report = QJsonDocument::fromJson(output.trimmed()).object();
    EXPECT_EQ(report.value(QStringLiteral("signIn")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(report.value(QStringLiteral("wrongPassword")).toString(), QStringLiteral("NotAuthorizedException"));
    EXPECT_EQ(report.value(QStringLiteral("backendEmail")).toString(), kEmail);
    EXPECT_EQ(report.value(QStringLiteral("refresh")).toString(), QStringLiteral("ok"));

    // It spoke the password exchange and the refresh of the user-pool protocol.
    EXPECT_GE(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("USER_SRP_AUTH")), 2);
    // At least two, for the right password and the wrong one: a wrong password is only found out
    // when the signature computed from it is checked, so both attempts get this far.
    EXPECT_GE(countOperation(QStringLiteral("RespondToAuthChallenge"), QStringLiteral("PASSWORD_CLAIM_SIGNATURE")), 2);
    // Has to be counted before our own client runs, because its forced fetch below adds another
    // refresh.
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 1);

    // Ours, for the same account.
    IdentityClient client(c, std::make_unique<MemoryTokenStore>(), std::make_unique<DesktopUrlOpener>());
    const auto signedIn = runTask(client.signIn(kEmail, kPassword));
    ASSERT_TRUE(signedIn.ok()) << signedIn.error().text().toStdString();
    EXPECT_TRUE(signedIn.value().isSignedIn());
    // Forced, so the token shown to the backend comes from a refresh and not straight from the
    // sign-in.
    const auto tokens = runTask(client.fetchTokens(true));
    ASSERT_TRUE(tokens.ok());
    // The request body is empty: the backend can tell whose data to return only from the ID token,
    // so the matching address shows that it accepts a token obtained by our client.
    EXPECT_EQ(backend(QStringLiteral("/sonvale"), {}, tokens.value().idToken).value(QStringLiteral("user_data")).toObject()
                  .value(QStringLiteral("general")).toObject().value(QStringLiteral("email")).toString(),
              kEmail);
}
