#include "auth/AuthenticationManager.h"

#include "IdentityFixture.h"
#include "ManualClock.h"
#include "test_telemetry_fakes.h"

#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <cstdio>
#include <functional>

using namespace sv;
using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("listener@example.com");
const QString kPassword = QStringLiteral("Passw0rd1");
const QString kCategory = QStringLiteral("AuthenticationManager.authentication: ");

// The browser: follows the hosted page (it approves at once) and hands its redirect over, or answers
// with an error or nothing. In `forgedFirst` another process hands over a forged redirect before the
// page's own arrives.
class Browser final : public UrlOpener {
public:
    enum class Mode { follow, silent, forgedFirst, errorCallback };

    bool open(const QUrl &url) override
    {
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
        switch (mode) {
        case Mode::silent:
            return true;
        case Mode::forgedFirst:
            deliverLater(QUrl(QStringLiteral("tidewood://auth?code=forged&state=forged0000000000000000000000000000000000000")));
            break;
        case Mode::errorCallback:
            deliverLater(QUrl(QStringLiteral("tidewood://auth?error=access_denied&error_description=denied&state=") + state));
            return true;
        case Mode::follow:
            break;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &network, [this, reply] {
            deliver(QUrl(QString::fromLatin1(reply->rawHeader("Location"))));
            reply->deleteLater();
        });
        return true;
    }

    void deliverLater(const QUrl &url)
    {
        QMetaObject::invokeMethod(&network, [this, url] { deliver(url); }, Qt::QueuedConnection);
    }

    Mode mode = Mode::follow;
    std::function<bool(const QUrl &)> deliver;
    QNetworkAccessManager network;
};

// A secret store that outlives a run (the entry in `backing`) and can stop answering, as a locked
// keyring or a secret-store daemon not yet started does at launch.
class FlakyTokenStore final : public TokenStore {
public:
    explicit FlakyTokenStore(std::shared_ptr<MemoryTokenStore> entry, std::shared_ptr<bool> answering)
        : m_entry(std::move(entry)), m_answering(std::move(answering))
    {
    }
    QCoro::Task<StoredTokens> load() override
    {
        if (!*m_answering)
            co_return IdentityError::storageUnavailable(QStringLiteral("The secret store did not answer in time."));
        co_return co_await m_entry->load();
    }
    QCoro::Task<bool> save(TokenSet tokens) override { co_return co_await m_entry->save(std::move(tokens)); }
    QCoro::Task<bool> clear() override
    {
        if (!*m_answering)
            co_return false;
        co_return co_await m_entry->clear();
    }

private:
    std::shared_ptr<MemoryTokenStore> m_entry;
    std::shared_ptr<bool> m_answering;
};

class AuthenticationManagerTest : public IdentityFixture {
protected:
    static void SetUpTestSuite()
    {
        IdentityFixture::SetUpTestSuite();
        installCrashReporting();
    }

    void SetUp() override
    {
        IdentityFixture::SetUp();
        CrashlyticsManager::shared().setClients(std::make_shared<test::RecordingCrashLogClient>(crash),
                                                std::make_shared<test::RecordingErrorEventClient>(crash));
        manager = makeManager(config());
    }

    void TearDown() override
    {
        manager.reset();
        CrashlyticsManager::shared().setClients(nullptr, nullptr);
        // Nothing secret in any log line, console line or crash report of the test.
        const QString printed = console->text();
        console.reset();
        std::fputs(printed.toUtf8().constData(), stdout); // what the test printed, gtest's lines among it
        QStringList seen = logs.lines() + printed.split(QLatin1Char('\n'));
        for (const auto &call : crash.calls())
            seen << call.text << call.error.localizedDescription;
        for (const QString &secret : std::as_const(secrets)) {
            if (secret.size() < 6)
                continue;
            for (const QString &line : std::as_const(seen))
                EXPECT_FALSE(line.contains(secret)) << "secret in: " << line.toStdString();
        }
    }

    // `tokenStore` stands in for the secret store; by default a fresh memory store that `store` shows.
    std::unique_ptr<AuthenticationManager> makeManager(IdentityConfig c, std::unique_ptr<TokenStore> tokenStore = {})
    {
        auto opener = std::make_unique<Browser>();
        browser = opener.get();
        if (!tokenStore) {
            auto memory = std::make_unique<MemoryTokenStore>();
            store = memory.get();
            tokenStore = std::move(memory);
        }
        auto m = std::make_unique<AuthenticationManager>(
            configuration, std::make_unique<IdentityClient>(std::move(c), std::move(tokenStore), std::move(opener)));
        browser->deliver = [m = m.get()](const QUrl &url) { return m->handleRedirect(url); };
        return m;
    }

    // The stored session's tokens, remembered as secrets.
    TokenSet storedTokens()
    {
        const auto tokens = runTask(store->load());
        if (!tokens || !tokens.value())
            return {};
        secrets << tokens.value()->idToken << tokens.value()->accessToken << tokens.value()->refreshToken;
        return *tokens.value();
    }

    QString resetCode(const QString &email)
    {
        const QString c = code(email, "reset");
        secrets << c;
        return c;
    }

    bool logged(const QString &line) const { return logs.contains(kCategory + line); }
    // Crash reports: "log" gives the messages, "record" the recorded errors as "<domain> <description>".
    QStringList crashOps(const QString &op) const
    {
        const bool records = op == QLatin1String("record");
        QStringList texts;
        for (const auto &call : crash.calls()) {
            if (records && call.op == QLatin1String("captureError"))
                texts << call.error.domain + QLatin1Char(' ') + call.error.localizedDescription;
            else if (!records && call.op == QLatin1String("captureMessage"))
                texts << call.text;
        }
        return texts;
    }

    sv::test::ScopedManualClock clock; // before the client: expiries and the web time limit run on it
    sv::test::LogCapture logs;
    std::unique_ptr<sv::test::StdoutCapture> console = std::make_unique<sv::test::StdoutCapture>();
    sv::test::TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService configuration{defaults};
    test::CrashJournal crash;
    Browser *browser = nullptr;
    MemoryTokenStore *store = nullptr;
    std::unique_ptr<AuthenticationManager> manager;
    QStringList secrets{kPassword};
};

} // namespace

TEST_F(AuthenticationManagerTest, PasswordSignInOutcomes)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("unconfirmed@example.com"), kPassword, {{QStringLiteral("confirmed"), false}});
    addUser(QStringLiteral("reset@example.com"), kPassword, {{QStringLiteral("resetRequired"), true}});
    addUser(QStringLiteral("odd@example.com"), kPassword, {{QStringLiteral("challenge"), QStringLiteral("NEW_KIND")}});
    secrets << QStringLiteral("Wr0ngPassword");

    // A failed exchange comes back as its error; a step this application cannot finish as `failed`.
    const struct {
        QString email;
        QString password;
        ServiceResult<SignInOutcome> outcome;
        const char *line;   // a log line the outcome writes
        const char *record; // what crash reporting records, if anything
    } cases[] = {
        {QStringLiteral("unconfirmed@example.com"), kPassword, SignInOutcome::confirmationNeeded, "confirmSignUp", ""},
        {kEmail, QStringLiteral("Wr0ngPassword"), ServiceError::refused(400, QStringLiteral("NotAuthorizedException")),
         "sign in error NotAuthorizedException: Incorrect username or password.", "NotAuthorizedException"},
        {QStringLiteral("reset@example.com"), kPassword, SignInOutcome::failed, "next step?, resetPassword: nil", ""},
        {QStringLiteral("odd@example.com"), kPassword, ServiceError::offline(), "sign in error UnsupportedChallenge",
         "UnsupportedChallenge"},
        {kEmail, kPassword, SignInOutcome::signedIn, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        const int reportsBefore = int(crashOps(QStringLiteral("record")).size());
        EXPECT_TRUE(runTask(manager->signInCheckingConfirmation(c.email, c.password)) == c.outcome);
        EXPECT_EQ(configuration.isUserSignedIn(), c.outcome.value_or(SignInOutcome::failed) == SignInOutcome::signedIn);
        if (*c.line) {
            EXPECT_TRUE(std::any_of(logs.lines().cbegin(), logs.lines().cend(), [&](const QString &l) {
                return l.startsWith(kCategory + QLatin1String(c.line));
            })) << logs.lines().join(QLatin1Char('\n')).toStdString();
        }
        const QStringList records = crashOps(QStringLiteral("record")).mid(reportsBefore);
        if (*c.record) {
            ASSERT_EQ(records.size(), 1);
            EXPECT_TRUE(records[0].contains(QLatin1String(c.record))) << records[0].toStdString();
        } else {
            EXPECT_TRUE(records.isEmpty());
        }
    }
    EXPECT_TRUE(logged(QStringLiteral("resetPassword")));
    EXPECT_TRUE(logged(QStringLiteral("is signed in?, false")));
    storedTokens();

    // signIn: the same exchange as a flag; a step left over is reported.
    runTask(manager->signOut());
    EXPECT_EQ(runTask(manager->signIn(QStringLiteral("unconfirmed@example.com"), kPassword)), false);
    EXPECT_EQ(crashOps(QStringLiteral("log")).filter(QStringLiteral("User not logged in. Next step: ")),
              QStringList{QStringLiteral("User not logged in. Next step: confirmSignUp")});
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_EQ(runTask(manager->signIn(kEmail, kPassword)), true);
    EXPECT_TRUE(configuration.isUserSignedIn());
    EXPECT_TRUE(logged(QStringLiteral("next step?, done")));
    EXPECT_TRUE(logged(QStringLiteral("is signed in?, true")));
    storedTokens();
}

TEST_F(AuthenticationManagerTest, TokensNeedTheSignedInFlagAndFailuresAreReported)
{
    addUser(kEmail, kPassword);
    // Not signed in: no identity request at all, even with a session in the client.
    ASSERT_TRUE(runTask(manager->signIn(kEmail, kPassword)));
    const TokenSet tokens = storedTokens();
    configuration.setIsUserSignedIn(false);
    const int requests = int(standin().requests(QStringLiteral("/identity/")).size());
    EXPECT_FALSE(runTask(manager->fetchToken()));
    EXPECT_FALSE(runTask(manager->getTokenInfo()));
    EXPECT_TRUE(logged(QStringLiteral("User is not signed in")));
    EXPECT_TRUE(logged(QStringLiteral("User is not signed in (geTokenInfo)")));
    EXPECT_EQ(standin().requests(QStringLiteral("/identity/")).size(), requests);

    configuration.setIsUserSignedIn(true);
    EXPECT_EQ(runTask(manager->fetchToken()), tokens.idToken);
    EXPECT_EQ(runTask(manager->getTokenInfo()), std::make_pair(tokens.idToken, tokens.accessToken));

    // Near expiry the tokens are refreshed.
    clock.clock.advance(3600 * 1000LL);
    const auto refreshed = runTask(manager->fetchToken());
    ASSERT_TRUE(refreshed);
    EXPECT_NE(*refreshed, tokens.idToken);
    secrets << *refreshed;
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 1);
    storedTokens();

    // Offline near expiry: absent, recorded, the session kept.
    clock.clock.advance(3600 * 1000LL);
    sv::test::Standin::Answer dropped;
    dropped.drop = true;
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    EXPECT_FALSE(runTask(manager->getTokenInfo()));
    EXPECT_TRUE(store->holdsSession());

    // The refresh token revoked at the service: absent and recorded.
    QNetworkAccessManager network;
    QNetworkRequest revoke(QUrl(standin().baseUrl() + QStringLiteral("/identity/")));
    revoke.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    revoke.setRawHeader("X-Amz-Target", "AWSCognitoIdentityProviderService.RevokeToken");
    const QJsonObject body{{QStringLiteral("ClientId"), config().appClientId}, {QStringLiteral("Token"), tokens.refreshToken}};
    std::unique_ptr<QNetworkReply> reply(network.post(revoke, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(sv::test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_FALSE(runTask(manager->fetchToken()));

    const QStringList records = crashOps(QStringLiteral("record"));
    ASSERT_EQ(records.size(), 2) << records.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(records[0].startsWith(QStringLiteral("IdentityTransport "))) << records[0].toStdString();
    EXPECT_TRUE(records[1].startsWith(QStringLiteral("IdentityService NotAuthorizedException"))) << records[1].toStdString();
}

TEST_F(AuthenticationManagerTest, SessionCheckSignsOutOnlyWhenTheServiceRejectsTheSession)
{
    addUser(kEmail, kPassword);
    ASSERT_TRUE(runTask(manager->signIn(kEmail, kPassword)));
    storedTokens();
    configuration.setUserEmail(kEmail);
    EXPECT_EQ(runTask(manager->validateSession()), true);
    EXPECT_TRUE(logged(QStringLiteral("session is valid!")));
    storedTokens();

    // No network, then a failing service: false, but the session and the settings stay.
    sv::test::Standin::Answer dropped;
    dropped.drop = true;
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    sv::test::Standin::Answer failing;
    failing.status = 500;
    failing.body = R"({"__type":"InternalErrorException","message":"try later"})";
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), failing);
    for (const ServiceErrorKind kind : {ServiceErrorKind::Offline, ServiceErrorKind::Refused}) {
        const auto checked = runTask(manager->validateSession());
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, kind);
        EXPECT_TRUE(configuration.isUserSignedIn());
        EXPECT_EQ(configuration.userEmail(), kEmail);
        EXPECT_TRUE(store->holdsSession());
    }
    EXPECT_FALSE(logged(QStringLiteral("session is not valid! User was signed out")));
    EXPECT_EQ(runTask(manager->validateSession()), true);

    // Rejected by the service: signed out, settings cleared.
    sv::test::Standin::Answer rejected;
    rejected.status = 400;
    rejected.body = R"({"__type":"NotAuthorizedException","message":"Refresh Token has been revoked"})";
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), rejected);
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::signedOut(400));
    EXPECT_TRUE(logged(QStringLiteral("session is not valid! User was signed out")));
    EXPECT_TRUE(logged(QStringLiteral("Signed out")));
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_TRUE(configuration.userEmail().isEmpty());
    EXPECT_FALSE(store->holdsSession());

    // No session at all: the same.
    configuration.setIsUserSignedIn(true);
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::signedOut());
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_TRUE(crashOps(QStringLiteral("record")).isEmpty());
}

TEST_F(AuthenticationManagerTest, SessionCheckKeepsTheSessionWhenTheSecretStoreDoesNotAnswer)
{
    addUser(kEmail, kPassword);
    const auto entry = std::make_shared<MemoryTokenStore>();
    const auto answering = std::make_shared<bool>(true);
    store = entry.get();
    manager = makeManager(config(), std::make_unique<FlakyTokenStore>(entry, answering));
    ASSERT_TRUE(runTask(manager->signIn(kEmail, kPassword)));
    const TokenSet tokens = storedTokens();
    configuration.setUserEmail(kEmail);

    // The next launch: the store does not answer. Not a missing session: false, nothing signed out,
    // nothing asked of the service.
    *answering = false;
    manager = makeManager(config(), std::make_unique<FlakyTokenStore>(entry, answering));
    const int requests = int(standin().requests(QStringLiteral("/identity/")).size());
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::offline());
    EXPECT_TRUE(configuration.isUserSignedIn());
    EXPECT_EQ(configuration.userEmail(), kEmail);
    EXPECT_TRUE(entry->holdsSession());
    EXPECT_FALSE(logged(QStringLiteral("session is not valid! User was signed out")));
    EXPECT_FALSE(logged(QStringLiteral("Signed out")));
    // A token wanted meanwhile: absent and recorded, as any failed session fetch.
    EXPECT_FALSE(runTask(manager->fetchToken()));
    EXPECT_EQ(crashOps(QStringLiteral("record")),
              QStringList{QStringLiteral("IdentityStorage SecretStoreUnavailable: The secret store did not answer in time.")});
    EXPECT_EQ(standin().requests(QStringLiteral("/identity/")).size(), requests);

    // Later in the run the store answers, and the session is there.
    *answering = true;
    EXPECT_EQ(runTask(manager->fetchToken()), tokens.idToken);
    EXPECT_EQ(runTask(manager->validateSession()), true);
    storedTokens();

    // Signed out while the store is away: the session does not come back once the store answers, and
    // the sign-out is finished then: the entry removed, its refresh token revoked.
    *answering = false;
    manager = makeManager(config(), std::make_unique<FlakyTokenStore>(entry, answering));
    runTask(manager->signOut());
    EXPECT_TRUE(entry->holdsSession());
    EXPECT_EQ(countOperation(QStringLiteral("RevokeToken")), 0);
    *answering = true;
    configuration.setIsUserSignedIn(true);
    EXPECT_FALSE(runTask(manager->fetchToken()));
    EXPECT_FALSE(entry->holdsSession());
    ASSERT_EQ(countOperation(QStringLiteral("RevokeToken")), 1);
    EXPECT_TRUE(standin().requests(QStringLiteral("/identity/")).last().body.contains(tokens.refreshToken.toUtf8()));

    // A store that answers "no entry" is no session: signed out as before.
    runTask(entry->clear());
    manager = makeManager(config(), std::make_unique<FlakyTokenStore>(entry, answering));
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::signedOut());
    EXPECT_TRUE(logged(QStringLiteral("session is not valid! User was signed out")));
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_TRUE(configuration.userEmail().isEmpty());
}

TEST_F(AuthenticationManagerTest, ForgotConfirmAndResend)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("phone@example.com"), kPassword, {{QStringLiteral("deliveryMedium"), QStringLiteral("SMS")}});
    addUser(QStringLiteral("new@example.com"), kPassword, {{QStringLiteral("confirmed"), false}});
    addUser(QStringLiteral("newphone@example.com"), kPassword,
            {{QStringLiteral("confirmed"), false}, {QStringLiteral("deliveryMedium"), QStringLiteral("SMS")}});

    EXPECT_EQ(runTask(manager->resetPassword(kEmail)).value_or(std::nullopt), QStringLiteral("l***@e***"));
    EXPECT_TRUE(console->lines().contains(
        QStringLiteral("Delivery details: CodeDeliveryDetails(destination: email(l***@e***), attributeKey: email)")));
    // A code sent to a phone is no failure of the request, but gives no address.
    EXPECT_EQ(runTask(manager->resetPassword(QStringLiteral("phone@example.com"))), std::optional<QString>());
    EXPECT_FALSE(runTask(manager->resetPassword(QStringLiteral("nobody@example.com"))));
    EXPECT_TRUE(console->lines().contains(
        QStringLiteral("resetPassword error UserNotFoundException: Username/client id combination not found.")));

    const QString resetCode0 = resetCode(kEmail);
    const QString wrong = resetCode0 == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const QString newPassword = QStringLiteral("N3wPassword");
    secrets << newPassword;
    const auto kindOf = [](const ServiceResult<void> &result) {
        return result ? QStringLiteral("done") : serviceErrorKindName(result.error().kind);
    };
    // Every refusal of the service is "refused", an unknown account among them.
    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(wrong, kEmail, newPassword))), QStringLiteral("refused"));
    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(resetCode0, kEmail, QStringLiteral("weak")))),
              QStringLiteral("refused"));
    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(resetCode0, QStringLiteral("nobody@example.com"), newPassword))),
              QStringLiteral("refused"));
    EXPECT_TRUE(console->lines().contains(QStringLiteral(
        "Reset password failed with error CodeMismatchException: Invalid verification code provided, please try again.")));
    // No answer: "offline".
    sv::test::Standin::Answer dropped;
    dropped.drop = true;
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(resetCode0, kEmail, newPassword))), QStringLiteral("offline"));
    EXPECT_EQ(console->lines().filter(QStringLiteral("Unexpected error: ")).size(), 1);

    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(resetCode0, kEmail, newPassword))), QStringLiteral("done"));
    EXPECT_FALSE(runTask(manager->signIn(kEmail, kPassword)));
    EXPECT_EQ(runTask(manager->signIn(kEmail, newPassword)), true);
    storedTokens();
    // An expired code is refused by the service too.
    ASSERT_TRUE(runTask(manager->resetPassword(kEmail)));
    const QString resetCode1 = resetCode(kEmail);
    standin().post(QStringLiteral("/__standin/identity/expire-codes"), R"({"email":"listener@example.com"})");
    EXPECT_EQ(kindOf(runTask(manager->confirmResetPassword(resetCode1, kEmail, QStringLiteral("N3werPassword")))),
              QStringLiteral("refused"));
    EXPECT_EQ(console->lines().filter(QStringLiteral("ExpiredCodeException")).size(), 1);

    EXPECT_EQ(runTask(manager->resendSignUpCode(QStringLiteral("new@example.com"))), true);
    secrets << code(QStringLiteral("new@example.com"), "signup");
    EXPECT_EQ(runTask(manager->resendSignUpCode(QStringLiteral("newphone@example.com"))), false);
    EXPECT_FALSE(runTask(manager->resendSignUpCode(kEmail)));
    EXPECT_TRUE(console->lines().contains(QStringLiteral("InvalidParameterException: User is already confirmed.")));
}

TEST_F(AuthenticationManagerTest, WebSignIn)
{
    // The hosted page approves at once.
    EXPECT_EQ(runTask(manager->googleSignIn()), true);
    EXPECT_TRUE(configuration.isUserSignedIn());
    EXPECT_TRUE(logged(QStringLiteral("googleSignIn: true")));
    const TokenSet tokens = storedTokens();
    EXPECT_EQ(runTask(manager->fetchToken()), tokens.idToken);
    runTask(manager->signOut());

    // A forged redirect handed over first is ignored; the listener's own completes the sign-in.
    browser->mode = Browser::Mode::forgedFirst;
    EXPECT_EQ(runTask(manager->amazonSignIn()), true);
    EXPECT_TRUE(configuration.isUserSignedIn());
    EXPECT_TRUE(logged(QStringLiteral("amazonSignIn: true")));
    EXPECT_TRUE(logs.contains(QStringLiteral("does not belong to the waiting sign-in was ignored")));
    storedTokens();
    runTask(manager->signOut());

    // The hosted page answers with an error.
    browser->mode = Browser::Mode::errorCallback;
    EXPECT_EQ(runTask(manager->appleSignIn()), ServiceError::refused(0, QStringLiteral("access_denied")));
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_TRUE(logged(QStringLiteral("appleSignIn Unexpected error: access_denied: denied")))
        << logs.lines().join(QLatin1Char('\n')).toStdString();

    // Nobody comes back from the browser: the attempt ends at its time limit.
    browser->mode = Browser::Mode::silent;
    auto waiting = manager->googleSignIn();
    clock.clock.advance(WebSignIn::kTimeoutMs);
    EXPECT_EQ(runTask(std::move(waiting)), ServiceError::offline());
    EXPECT_TRUE(logs.contains(kCategory + QStringLiteral("googleSignIn Unexpected error: TimedOut: No answer from the sign-in page in time.")));
    EXPECT_FALSE(configuration.isUserSignedIn());
    // A late redirect finds nothing pending.
    EXPECT_FALSE(manager->handleRedirect(QUrl(QStringLiteral("tidewood://auth?code=late&state=late"))));
    EXPECT_EQ(standin().requests(QStringLiteral("/oauth2/token")).size(), 2);
    EXPECT_TRUE(crashOps(QStringLiteral("record")).isEmpty());
}

TEST_F(AuthenticationManagerTest, UnusableConfigurationIsReportedOnceAtCreation)
{
    auto broken = config();
    broken.appClientId = QStringLiteral("NOT-A-CLIENT");
    logs.clear();
    auto other = makeManager(broken);
    const QStringList faults = logs.lines().filter(kCategory + QStringLiteral("AuthenticationManager initialization error: "));
    ASSERT_EQ(faults.size(), 1);
    EXPECT_FALSE(faults[0].contains(QStringLiteral("NOT-A-CLIENT")));
    EXPECT_EQ(crashOps(QStringLiteral("log")).filter(QStringLiteral("AuthenticationManager initialization error: ")).size(), 1);

    configuration.setIsUserSignedIn(true);
    EXPECT_FALSE(runTask(other->fetchToken()));
    EXPECT_EQ(crashOps(QStringLiteral("record")).size(), 1);
    EXPECT_EQ(runTask(other->signIn(kEmail, kPassword)), ServiceError::offline());
    // A session that could not be checked is kept.
    EXPECT_EQ(runTask(other->validateSession()), ServiceError::offline());
    EXPECT_TRUE(configuration.isUserSignedIn());
}

// Each request answers with the kind of its own failure.
TEST_F(AuthenticationManagerTest, EachOperationReturnsTheKindOfItsFailure)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("new@example.com"), kPassword, {{QStringLiteral("confirmed"), false}});
    const QString wrongPassword = QStringLiteral("Wr0ngPassword");
    secrets << wrongPassword;
    using Run = std::function<QCoro::Task<std::optional<ServiceError>>()>;
    const auto errorOf = [](auto task) -> QCoro::Task<std::optional<ServiceError>> {
        const auto result = co_await std::move(task);
        co_return result.errorIfAny();
    };
    AuthenticationManager &m = *manager;
    const Run signIn = [&] { return errorOf(m.signIn(kEmail, wrongPassword)); };
    const Run checkingConfirmation = [&] { return errorOf(m.signInCheckingConfirmation(kEmail, wrongPassword)); };
    const Run reset = [&] { return errorOf(m.resetPassword(QStringLiteral("nobody@example.com"))); };
    const Run confirmReset = [&] { return errorOf(m.confirmResetPassword(QStringLiteral("000000"), kEmail, wrongPassword)); };
    const Run resend = [&] { return errorOf(m.resendSignUpCode(kEmail)); };
    const Run validate = [&] { return errorOf(m.validateSession()); };
    const Run webSignIn = [&] { return errorOf(m.appleSignIn()); };

    enum class Failure { none, dropped, serverError, sessionRevoked, pageDenies };
    const struct {
        const char *what;
        Run run;
        Failure failure;
        std::optional<ServiceErrorKind> kind;
    } cases[] = {
        {"validateSession without a session", validate, Failure::none, ServiceErrorKind::SignedOut},
        {"signIn, wrong password", signIn, Failure::none, ServiceErrorKind::Refused},
        {"signIn, no answer", signIn, Failure::dropped, ServiceErrorKind::Offline},
        {"signInCheckingConfirmation, wrong password", checkingConfirmation, Failure::none, ServiceErrorKind::Refused},
        {"signInCheckingConfirmation, no answer", checkingConfirmation, Failure::dropped, ServiceErrorKind::Offline},
        {"resetPassword, unknown account", reset, Failure::none, ServiceErrorKind::Refused},
        {"resetPassword, no answer", reset, Failure::dropped, ServiceErrorKind::Offline},
        {"confirmResetPassword, wrong code", confirmReset, Failure::none, ServiceErrorKind::Refused},
        {"confirmResetPassword, server error", confirmReset, Failure::serverError, ServiceErrorKind::Refused},
        {"confirmResetPassword, no answer", confirmReset, Failure::dropped, ServiceErrorKind::Offline},
        {"resendSignUpCode, already confirmed", resend, Failure::none, ServiceErrorKind::Refused},
        {"resendSignUpCode, no answer", resend, Failure::dropped, ServiceErrorKind::Offline},
        {"web sign-in, the page says no", webSignIn, Failure::pageDenies, ServiceErrorKind::Refused},
        {"validateSession, signed in", validate, Failure::none, std::nullopt},
        {"validateSession, no answer", validate, Failure::dropped, ServiceErrorKind::Offline},
        {"validateSession, server error", validate, Failure::serverError, ServiceErrorKind::Refused},
        {"validateSession, session revoked", validate, Failure::sessionRevoked, ServiceErrorKind::SignedOut},
    };
    bool signedIn = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.kind && !signedIn) {
            ASSERT_EQ(runTask(manager->signIn(kEmail, kPassword)), true);
            storedTokens();
            signedIn = true;
        }
        sv::test::Standin::Answer answer;
        switch (c.failure) {
        case Failure::none:
            break;
        case Failure::dropped:
            answer.drop = true;
            break;
        case Failure::serverError:
            answer.status = 500;
            answer.body = R"({"__type":"InternalErrorException","message":"try later"})";
            break;
        case Failure::sessionRevoked:
            answer.status = 400;
            answer.body = R"({"__type":"NotAuthorizedException","message":"Refresh Token has been revoked"})";
            break;
        case Failure::pageDenies:
            browser->mode = Browser::Mode::errorCallback;
            break;
        }
        if (c.failure != Failure::none && c.failure != Failure::pageDenies)
            standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), answer);
        const std::optional<ServiceError> error = runTask(c.run());
        EXPECT_EQ(error ? std::optional(error->kind) : std::nullopt, c.kind)
            << (error ? serviceErrorKindName(error->kind).toStdString() : "no error");
        browser->mode = Browser::Mode::follow;
    }
    EXPECT_FALSE(configuration.isUserSignedIn()); // the revoked session is gone
}

// Two requests that overlap: each gets its own failure, whichever ends last.
TEST_F(AuthenticationManagerTest, OverlappingRequestsKeepTheirOwnErrors)
{
    addUser(kEmail, kPassword);
    const QString wrongPassword = QStringLiteral("Wr0ngPassword");
    secrets << wrongPassword;

    // A web sign-in waits for a browser that never comes back; meanwhile a password sign-in is
    // refused; then the web sign-in runs out of time.
    browser->mode = Browser::Mode::silent;
    auto web = manager->googleSignIn();
    const auto password = runTask(manager->signIn(kEmail, wrongPassword));
    clock.clock.advance(WebSignIn::kTimeoutMs);
    const auto timedOut = runTask(std::move(web));

    ASSERT_FALSE(password);
    EXPECT_EQ(password.error().kind, ServiceErrorKind::Refused);
    EXPECT_EQ(password.error().message, QStringLiteral("NotAuthorizedException"));
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(timedOut.error().kind, ServiceErrorKind::Offline);
}
