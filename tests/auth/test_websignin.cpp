#include "platform/identity/IdentityClient.h"
#include "platform/identity/WebSignIn.h"

#include "IdentityFixture.h"
#include "ManualClock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <functional>

using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

// Records the address the browser would open; in `follow` mode it loads the hosted page itself (it
// approves at once) and hands the redirect it answers with to the sign-in, as the desktop would.
class TestOpener final : public UrlOpener {
public:
    enum class Mode { follow, silent, errorCallback };

    bool open(const QUrl &url) override
    {
        opened = url;
        if (mode == Mode::silent)
            return true;
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
        if (mode == Mode::errorCallback) {
            const QString redirect = QStringLiteral("tidewood://auth?error=access_denied&error_description=denied&state=") + state;
            QMetaObject::invokeMethod(&network, [this, redirect] { accepted = deliver(QUrl(redirect)); },
                                      Qt::QueuedConnection);
            return true;
        }
        follow(url);
        return true;
    }

    // Loads the hosted page at `url` and hands its redirect over.
    void follow(const QUrl &url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &network, [this, reply] {
            redirect = QUrl(QString::fromLatin1(reply->rawHeader("Location")));
            accepted = deliver(redirect);
            reply->deleteLater();
        });
    }

    Mode mode = Mode::follow;
    std::function<bool(const QUrl &)> deliver;
    QUrl opened;
    QUrl redirect;
    std::optional<bool> accepted;
    QNetworkAccessManager network;
};

class WebSignInTest : public IdentityFixture {
protected:
    void SetUp() override
    {
        IdentityFixture::SetUp();
        web = std::make_unique<WebSignIn>(config(), opener);
        opener.deliver = [this](const QUrl &url) { return web->handleRedirect(url); };
    }
    int tokenRequests() const { return int(standin().requests(QStringLiteral("/oauth2/token")).size()); }

    sv::test::ScopedManualClock clock;
    TestOpener opener;
    std::unique_ptr<WebSignIn> web;
};

} // namespace

TEST(Pkce, KnownAnswer)
{
    // The example pair of the PKCE standard.
    EXPECT_EQ(pkce::challengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    const QByteArray one = pkce::makeVerifier();
    EXPECT_EQ(one.size(), 43);
    EXPECT_NE(one, pkce::makeVerifier());
}

TEST_F(WebSignInTest, HostedPageSignInGivesTokens)
{
    const auto result = runTask(web->signIn(IdentityProvider::Google));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    EXPECT_FALSE(result.value().idToken.isEmpty());
    EXPECT_FALSE(result.value().refreshToken.isEmpty());
    EXPECT_FALSE(web->isPending());

    const QUrlQuery query(opener.opened);
    EXPECT_EQ(opener.opened.path(), QStringLiteral("/oauth2/authorize"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("identity_provider")), QStringLiteral("Google"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), QStringLiteral("tidewood://auth"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("phone email openid profile"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).size(), 43);

    ASSERT_EQ(tokenRequests(), 1);
    const auto token = standin().requests(QStringLiteral("/oauth2/token")).first();
    EXPECT_TRUE(token.body.contains("grant_type=authorization_code"));
    EXPECT_TRUE(token.body.contains("code_verifier="));

    // The same redirect again: no attempt waits for it.
    EXPECT_FALSE(web->handleRedirect(opener.redirect));
    EXPECT_EQ(tokenRequests(), 1);
}

TEST_F(WebSignInTest, RefusedRedirectsMakeNoTokenRequest)
{
    // The hosted page answers with an error for this attempt: the attempt ends with it.
    opener.mode = TestOpener::Mode::errorCallback;
    const auto result = runTask(web->signIn(IdentityProvider::Amazon));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().name, QStringLiteral("access_denied"));
    EXPECT_FALSE(web->isPending());
    EXPECT_EQ(tokenRequests(), 0);

    // A redirect with no attempt waiting, or to another address, is ignored.
    EXPECT_FALSE(web->handleRedirect(QUrl(QStringLiteral("tidewood://auth?code=x&state=y"))));
    EXPECT_FALSE(web->handleRedirect(QUrl(QStringLiteral("tidewood://other?code=x&state=y"))));
}

TEST_F(WebSignInTest, AttemptTimesOutAndANewerOneSupersedes)
{
    opener.mode = TestOpener::Mode::silent;
    auto first = web->signIn(IdentityProvider::Apple);
    const QString firstState = QUrlQuery(opener.opened).queryItemValue(QStringLiteral("state"));
    auto second = web->signIn(IdentityProvider::Apple);
    const auto superseded = runTask(std::move(first));
    ASSERT_FALSE(superseded.ok());
    EXPECT_EQ(superseded.error().name, QStringLiteral("Superseded"));

    // The first attempt's redirect no longer counts, and the second attempt goes on waiting.
    EXPECT_FALSE(web->handleRedirect(QUrl(QStringLiteral("tidewood://auth?code=c&state=") + firstState)));
    EXPECT_TRUE(web->isPending());

    auto third = web->signIn(IdentityProvider::Apple);
    clock.clock.advance(WebSignIn::kTimeoutMs - 1000);
    EXPECT_TRUE(web->isPending());
    clock.clock.advance(1000);
    const auto timedOut = runTask(std::move(third));
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().name, QStringLiteral("TimedOut"));
    EXPECT_EQ(runTask(std::move(second)).error().name, QStringLiteral("Superseded"));
    EXPECT_EQ(tokenRequests(), 0);
}

TEST_F(WebSignInTest, RedirectsOfOtherAttemptsLeaveThePendingOneWaiting)
{
    sv::test::LogCapture logs;
    opener.mode = TestOpener::Mode::silent;
    auto first = web->signIn(IdentityProvider::Google);
    const QString staleState = QUrlQuery(opener.opened).queryItemValue(QStringLiteral("state"));
    auto pending = web->signIn(IdentityProvider::Google);
    ASSERT_EQ(runTask(std::move(first)).error().name, QStringLiteral("Superseded"));
    const QString state = QUrlQuery(opener.opened).queryItemValue(QStringLiteral("state"));
    ASSERT_EQ(state.size(), 43);

    const QString strangers[] = {
        QStringLiteral("tidewood://auth?code=forged&state=forged0000000000000000000000000000000000000"),
        QStringLiteral("tidewood://auth?code=c&state=") + staleState, // a slow tab of the superseded attempt
        QStringLiteral("tidewood://auth?code=nostate"),
        QStringLiteral("tidewood://auth?code=c&state="),
        QStringLiteral("tidewood://auth?error=access_denied&error_description=denied"),
        QStringLiteral("tidewood://auth?error=access_denied&state=") + staleState,
        QStringLiteral("tidewood://auth?code=c&state=") + state.left(42), // a prefix of the state
    };
    for (const QString &address : strangers) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_FALSE(web->handleRedirect(QUrl(address)));
        EXPECT_TRUE(web->isPending());
    }
    EXPECT_EQ(logs.count(QStringLiteral("does not belong to the waiting sign-in was ignored")), int(std::size(strangers)));
    EXPECT_EQ(tokenRequests(), 0);

    // The listener's own redirect still completes the sign-in.
    opener.follow(opener.opened);
    const auto result = runTask(std::move(pending));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    EXPECT_TRUE(opener.accepted.value_or(false));
    EXPECT_EQ(tokenRequests(), 1);
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(state)) << line.toStdString();
}

TEST_F(WebSignInTest, ClientKeepsTheWebSessionAndLogsNoSecret)
{
    sv::test::LogCapture logs;
    auto store = std::make_unique<MemoryTokenStore>();
    MemoryTokenStore *held = store.get();
    auto follow = std::make_unique<TestOpener>();
    TestOpener *opened = follow.get();
    IdentityClient client(config(), std::move(store), std::move(follow));
    ASSERT_TRUE(client.configurationProblem().isEmpty());
    opened->deliver = [&client](const QUrl &url) { return client.handleRedirect(url); };

    const auto result = runTask(client.signInWithWeb(IdentityProvider::Amazon));
    ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
    EXPECT_TRUE(result.value().isSignedIn());
    EXPECT_TRUE(held->holdsSession());
    const auto tokens = runTask(client.fetchTokens());
    ASSERT_TRUE(tokens.ok());

    const QUrlQuery callback(opened->redirect);
    const QStringList secrets{callback.queryItemValue(QStringLiteral("code")),
                              callback.queryItemValue(QStringLiteral("state")), tokens.value().idToken,
                              tokens.value().accessToken, tokens.value().refreshToken};
    for (const QString &line : logs.lines()) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }

    runTask(client.signOut());
    EXPECT_FALSE(held->holdsSession());
    EXPECT_EQ(runTask(client.fetchTokens()).error().kind, IdentityError::Kind::SignedOut);
}

TEST_F(WebSignInTest, ShortLivedTokensRefreshAtOnce)
{
    // Tokens that live less than the five-minute margin are refreshed on the next request.
    setTokenLifetime(200);
    IdentityClient client(config(), std::make_unique<MemoryTokenStore>(), std::make_unique<TestOpener>());
    addUser(QStringLiteral("short@example.com"), QStringLiteral("Passw0rd1"));
    ASSERT_TRUE(runTask(client.signIn(QStringLiteral("short@example.com"), QStringLiteral("Passw0rd1"))).ok());
    const auto tokens = runTask(client.fetchTokens());
    ASSERT_TRUE(tokens.ok());
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 1);
}

TEST_F(WebSignInTest, TokenLifetimeFromTheTokenEndpointIsBounded)
{
    const struct {
        const char *expiresIn;
        qint64 lifetime; // -1: refused
    } cases[] = {{"1e308", 86400}, {"9.3e18", 86400}, {"120", 120}, {"-1", -1}, {"0", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expiresIn);
        sv::test::Standin::Answer answer;
        answer.body = QByteArray(R"({"id_token":"i","access_token":"a","refresh_token":"r","token_type":"Bearer","expires_in":)") +
                      c.expiresIn + '}';
        standin().script(QStringLiteral("POST"), QStringLiteral("/oauth2/token"), answer);
        const auto result = runTask(web->signIn(IdentityProvider::Google));
        if (c.lifetime < 0) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().name, QStringLiteral("InvalidResponse"));
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
        EXPECT_EQ(result.value().expiresAt, clock.clock.now().toUTC().addSecs(c.lifetime))
            << result.value().expiresAt.toString(Qt::ISODate).toStdString();
    }
}
