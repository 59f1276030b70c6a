// The stand-in's backend and identity service share one account table: an account made through the
// backend signs in through the identity protocol, identity tokens identify the listener to the backend,
// and a password set on either side holds on the other.

#include "platform/identity/IdentityClient.h"

#include "IdentityFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("ada@example.org");

class StandinAccountsTest : public IdentityFixture {
protected:
    void SetUp() override
    {
        IdentityFixture::SetUp();
        client = std::make_unique<IdentityClient>(config(), std::make_unique<MemoryTokenStore>(),
                                                  std::make_unique<DesktopUrlOpener>());
    }

    // A backend call; the answer's JSON object.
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
    bool succeeded(const QJsonObject &answer) { return answer.value(QStringLiteral("success")).toBool(); }
    QString backendCode(const QString &email)
    {
        return QJsonDocument::fromJson(standin().get(QStringLiteral("/__standin/codes?email=") + email))
            .object().value(QStringLiteral("code")).toString();
    }
    SignInStep signIn(const QString &password)
    {
        const auto result = runTask(client->signIn(kEmail, password));
        return result.ok() ? result.value().step : SignInStep::confirmSignInWithPassword; // stands for "refused"
    }

    QNetworkAccessManager network;
    std::unique_ptr<IdentityClient> client;
};

} // namespace

TEST_F(StandinAccountsTest, BackendAccountsSignInAndPasswordsHoldOnBothSides)
{
    const QString first = QStringLiteral("Passw0rd1");
    ASSERT_TRUE(succeeded(backend(QStringLiteral("/user/signup"),
                                  {{QStringLiteral("email"), kEmail}, {QStringLiteral("first_name"), QStringLiteral("Ada")},
                                   {QStringLiteral("last_name"), QStringLiteral("L")}, {QStringLiteral("password"), first},
                                   {QStringLiteral("user_locale"), QStringLiteral("en-US")}})));
    EXPECT_EQ(signIn(first), SignInStep::confirmSignUp);

    // A code resent through the identity service confirms through the backend.
    ASSERT_TRUE(runTask(client->resendSignUpCode(kEmail)).ok());
    EXPECT_EQ(code(kEmail, "signup"), backendCode(kEmail));
    ASSERT_TRUE(succeeded(backend(QStringLiteral("/user/confirm-code"),
                                  {{QStringLiteral("email"), kEmail}, {QStringLiteral("code"), backendCode(kEmail)}})));
    EXPECT_EQ(signIn(QStringLiteral("Wr0ngPass")), SignInStep::confirmSignInWithPassword);
    ASSERT_EQ(signIn(first), SignInStep::done);

    // The identity token names the listener to the backend.
    const TokenSet tokens = runTask(client->fetchTokens()).value();
    const QJsonObject general = backend(QStringLiteral("/sonvale"), {}, tokens.idToken)
                                    .value(QStringLiteral("user_data")).toObject().value(QStringLiteral("general")).toObject();
    EXPECT_EQ(general.value(QStringLiteral("email")).toString(), kEmail);
    EXPECT_EQ(general.value(QStringLiteral("first_name")).toString(), QStringLiteral("Ada"));
    // So does a refreshed one.
    const TokenSet refreshed = runTask(client->fetchTokens(true)).value();
    ASSERT_NE(refreshed.idToken, tokens.idToken);
    EXPECT_EQ(backend(QStringLiteral("/sonvale"), {}, refreshed.idToken).value(QStringLiteral("user_data")).toObject()
                  .value(QStringLiteral("general")).toObject().value(QStringLiteral("email")).toString(),
              kEmail);

    // Changed through the backend: the identity service takes the new password only.
    const QString second = QStringLiteral("Passw0rd2");
    ASSERT_TRUE(succeeded(backend(QStringLiteral("/user/change-password"),
                                  {{QStringLiteral("old_password"), first}, {QStringLiteral("new_password"), second},
                                   {QStringLiteral("access_token"), refreshed.accessToken}},
                                  refreshed.idToken)));
    EXPECT_EQ(signIn(first), SignInStep::confirmSignInWithPassword);
    ASSERT_EQ(signIn(second), SignInStep::done);

    // Reset through the identity service: the backend knows the new password.
    const QString third = QStringLiteral("Passw0rd3");
    ASSERT_TRUE(runTask(client->resetPassword(kEmail)).ok());
    ASSERT_TRUE(runTask(client->confirmResetPassword(kEmail, third, code(kEmail, "reset"))).ok());
    const TokenSet current = runTask(client->fetchTokens()).value();
    EXPECT_FALSE(succeeded(backend(QStringLiteral("/user/change-password"),
                                   {{QStringLiteral("old_password"), second}, {QStringLiteral("new_password"), first},
                                    {QStringLiteral("access_token"), current.accessToken}},
                                   current.idToken)));
    EXPECT_TRUE(succeeded(backend(QStringLiteral("/user/change-password"),
                                  {{QStringLiteral("old_password"), third}, {QStringLiteral("new_password"), first},
                                   {QStringLiteral("access_token"), current.accessToken}},
                                  current.idToken)));
    EXPECT_EQ(signIn(first), SignInStep::done);

    // Deleted through the backend: gone for the identity service too.
    const TokenSet last = runTask(client->fetchTokens()).value();
    EXPECT_TRUE(succeeded(backend(QStringLiteral("/user/delete"), {}, last.idToken)));
    EXPECT_EQ(runTask(client->signIn(kEmail, first)).error().name, QStringLiteral("UserNotFoundException"));
    EXPECT_EQ(runTask(client->fetchTokens(true)).error().name, QStringLiteral("UserNotFoundException"));
}
