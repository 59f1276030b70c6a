#include "platform/identity/UserPoolClient.h"

#include "IdentityFixture.h"
#include "ManualClock.h"

#include <functional>
#include <limits>

using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("listener@example.com");
const QString kPassword = QStringLiteral("Passw0rd1");

class UserPoolClientTest : public IdentityFixture {};

} // namespace

TEST_F(UserPoolClientTest, PasswordExchangeGivesTokensAndSendsNoPassword)
{
    const QString sub = addUser(kEmail, kPassword);
    UserPoolClient client(config());
    ASSERT_TRUE(client.configurationProblem().isEmpty()) << client.configurationProblem().toStdString();

    auto result = runTask(client.passwordAuth(kEmail, kPassword));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    ASSERT_TRUE(result.value().tokens);
    EXPECT_FALSE(result.value().tokens->idToken.isEmpty());
    EXPECT_FALSE(result.value().tokens->refreshToken.isEmpty());

    const auto requests = standin().requests(QStringLiteral("/identity/"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header(QStringLiteral("x-amz-target")),
              QStringLiteral("AWSCognitoIdentityProviderService.InitiateAuth"));
    EXPECT_EQ(requests[0].header(QStringLiteral("content-type")), QStringLiteral("application/x-amz-json-1.1"));
    const auto start = requests[0].json();
    EXPECT_EQ(start.value(QStringLiteral("AuthFlow")).toString(), QStringLiteral("USER_SRP_AUTH"));
    EXPECT_EQ(start.value(QStringLiteral("AuthParameters")).toObject().value(QStringLiteral("USERNAME")).toString(), kEmail);
    const auto respond = requests[1].json();
    EXPECT_EQ(respond.value(QStringLiteral("ChallengeName")).toString(), QStringLiteral("PASSWORD_VERIFIER"));
    // The answer names the server's user id for SRP, not the typed e-mail.
    EXPECT_EQ(respond.value(QStringLiteral("ChallengeResponses")).toObject().value(QStringLiteral("USERNAME")).toString(), sub);
    for (const auto &r : requests)
        EXPECT_FALSE(r.body.contains(kPassword.toUtf8()));
}

TEST_F(UserPoolClientTest, ServiceErrorsByName)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("new@example.com"), kPassword, {{QStringLiteral("confirmed"), false}});
    UserPoolClient client(config());

    const struct {
        QString email;
        QString password;
        const char *error;
    } cases[] = {
        {kEmail, QStringLiteral("Wrong0pass"), "NotAuthorizedException"},
        {QStringLiteral("new@example.com"), kPassword, "UserNotConfirmedException"},
        {QStringLiteral("nobody@example.com"), kPassword, "UserNotFoundException"},
    };
    for (const auto &c : cases) {
        auto result = runTask(client.passwordAuth(c.email, c.password));
        ASSERT_FALSE(result.ok()) << c.error;
        EXPECT_EQ(result.error().kind, IdentityError::Kind::Service);
        EXPECT_EQ(result.error().name, QLatin1String(c.error));
    }
}

TEST_F(UserPoolClientTest, ConfigurationIsCheckedBeforeAnyRequest)
{
    EXPECT_TRUE(IdentityConfig::fromBuildSettings().validate().isEmpty());
    const struct {
        const char *what;
        std::function<void(IdentityConfig &)> change;
    } cases[] = {
        {"pool id too short", [](IdentityConfig &c) { c.userPoolId = QStringLiteral("us-east-1_abc"); }},
        {"pool id of another region", [](IdentityConfig &c) { c.userPoolId = QStringLiteral("eu-west-1_Sonvale00"); }},
        {"client id upper case", [](IdentityConfig &c) { c.appClientId = QStringLiteral("SONVALESTANDIN000000000000"); }},
        {"identity pool not a UUID", [](IdentityConfig &c) { c.identityPoolId = QStringLiteral("us-east-1:nope"); }},
        {"plain http off loopback", [](IdentityConfig &c) { c.endpoint = QUrl(QStringLiteral("http://idp.example.com/")); }},
        {"web domain with a path", [](IdentityConfig &c) { c.webDomain = QStringLiteral("auth.example.com/x"); }},
        {"plain web domain off loopback is https", [](IdentityConfig &) {}},
    };
    for (const auto &c : cases) {
        IdentityConfig cfg = config();
        c.change(cfg);
        const bool expectValid = std::string(c.what).rfind("plain web", 0) == 0;
        EXPECT_EQ(cfg.validate().isEmpty(), expectValid) << c.what;
    }
    IdentityConfig https = config();
    https.webDomain = QStringLiteral("auth.example.com");
    EXPECT_EQ(https.webBaseUrl(), QUrl(QStringLiteral("https://auth.example.com")));

    IdentityConfig bad = config();
    bad.endpoint = QUrl(QStringLiteral("http://idp.example.com/"));
    UserPoolClient client(bad);
    const auto result = runTask(client.forgotPassword(QStringLiteral("listener@example.com")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, IdentityError::Kind::Configuration);
}

TEST(UserPoolAnswers, TokenLifetimeIsBoundedAndMustBeAPositiveNumber)
{
    sv::test::ScopedManualClock clock;
    const QDateTime now = clock.clock.now().toUTC();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double expiresIn;
        qint64 lifetime; // -1: refused
    } cases[] = {
        {3600, 3600},
        {0.5, 1},
        {86400, 86400},
        {86401, 86400},
        {1e19, 86400}, // beyond the 64-bit range
        {1e308, 86400},
        {0, -1},
        {-60, -1},
        {inf, -1},
        {-inf, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expiresIn);
        const QJsonObject result{{QStringLiteral("IdToken"), QStringLiteral("id")},
                                 {QStringLiteral("AccessToken"), QStringLiteral("access")},
                                 {QStringLiteral("ExpiresIn"), c.expiresIn}};
        const auto tokens = UserPoolClient::parseAuthenticationResult(result);
        if (c.lifetime < 0) {
            EXPECT_FALSE(tokens);
            continue;
        }
        ASSERT_TRUE(tokens);
        EXPECT_EQ(tokens->expiresAt, now.addSecs(c.lifetime)) << tokens->expiresAt.toString(Qt::ISODate).toStdString();
    }
}
