#include "platform/identity/IdentitySession.h"

#include "IdentityFixture.h"
#include "ManualClock.h"

using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("listener@example.com");
const QString kPassword = QStringLiteral("Passw0rd1");

class IdentitySessionTest : public IdentityFixture {
protected:
    // The base set-up runs first, before config() is asked for the client's settings, and the
    // client is made before the session, which is built on it.
    void SetUp() override
    {
        IdentityFixture::SetUp();
        client = std::make_unique<UserPoolClient>(config());
        session = std::make_unique<IdentitySession>(*client, store);
    }

    // Signs in the standard account and hands back the tokens the session then holds. It uses
    // EXPECT rather than ASSERT because an ASSERT can only return from a void function; on failure
    // the caller goes on with an empty TokenSet. The account must have been added before.
    TokenSet signIn()
    {
        auto result = runTask(session->signIn(kEmail, kPassword));
        EXPECT_TRUE(result.ok() && result.value().isSignedIn());
        auto tokens = runTask(session->tokens());
        EXPECT_TRUE(tokens.ok()) << tokens.error().text().toStdString();
        return tokens.ok() ? tokens.value() : TokenSet{};
    }

    sv::test::ScopedManualClock clock; // before the client: expiries are taken on this clock
    MemoryTokenStore store;
    std::unique_ptr<UserPoolClient> client;
    std::unique_ptr<IdentitySession> session;
};

} // namespace

TEST_F(IdentitySessionTest, SignInOutcomes)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("unconfirmed@example.com"), kPassword, {{QStringLiteral("confirmed"), false}});
    addUser(QStringLiteral("reset@example.com"), kPassword, {{QStringLiteral("resetRequired"), true}});
    addUser(QStringLiteral("sms@example.com"), kPassword, {{QStringLiteral("challenge"), QStringLiteral("SMS_MFA")}});
    addUser(QStringLiteral("odd@example.com"), kPassword, {{QStringLiteral("challenge"), QStringLiteral("NEW_KIND")}});
    addUser(QStringLiteral("newpw@example.com"), kPassword,
            {{QStringLiteral("challenge"), QStringLiteral("NEW_PASSWORD_REQUIRED")}});

    // The order matters: the successful sign-in comes last, because it fills the store and the
    // rows before it expect a store without a session.
    const struct {
        QString email;
        QString password;
        std::optional<SignInStep> step; // absent: an error
        const char *error;
        const char *description;
    } cases[] = {
        {QStringLiteral("unconfirmed@example.com"), kPassword, SignInStep::confirmSignUp, "", "confirmSignUp"},
        {QStringLiteral("reset@example.com"), kPassword, SignInStep::resetPassword, "", "resetPassword: nil"},
        {QStringLiteral("sms@example.com"), kPassword, SignInStep::confirmSignInWithSMSMFACode, "",
         "confirmSignInWithSMSMFACode: CodeDeliveryDetails(destination: sms(+*******0100)), nil"},
        {QStringLiteral("newpw@example.com"), kPassword, SignInStep::confirmSignInWithNewPassword, "",
         "confirmSignInWithNewPassword: []"},
        {QStringLiteral("odd@example.com"), kPassword, std::nullopt, "UnsupportedChallenge", ""},
        {kEmail, QStringLiteral("Wrong0pass"), std::nullopt, "NotAuthorizedException", ""},
        {QStringLiteral("nobody@example.com"), kPassword, std::nullopt, "UserNotFoundException", ""},
        {kEmail, kPassword, SignInStep::done, "", "done"},
    };
    // An ASSERT that fails in here ends the whole test, not just the row; the trace names the
    // account it stopped at.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        auto result = runTask(session->signIn(c.email, c.password));
        if (!c.step) {
            ASSERT_FALSE(result.ok());
            // Both kinds of failure arrive by name in the same field: the service's own
            // exceptions, and UnsupportedChallenge for a challenge such as NEW_KIND that maps to
            // no sign-in step.
            EXPECT_EQ(result.error().name, QLatin1String(c.error));
            EXPECT_FALSE(store.holdsSession());
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().text().toStdString();
        EXPECT_EQ(result.value().step, *c.step);
        EXPECT_EQ(signInStepDescription(result.value()), QLatin1String(c.description));
        // A correct password alone stores nothing. While a step such as the SMS code or the new
        // password is still open, the store must stay without a session.
        EXPECT_EQ(store.holdsSession(), *c.step == SignInStep::done);
    }
}

TEST_F(IdentitySessionTest, RefreshesNearExpiryOnceForConcurrentCallers)
{
    addUser(kEmail, kPassword);
    const TokenSet first = signIn();
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 0);

    // More than five minutes left: the stored tokens, no request.
    clock.clock.advance((3600 - 301) * 1000LL);
    // The token life is 3600 s and 3299 s have passed, so 301 s are left: one second outside the
    // five-minute limit. The 2 s added further down leave 299 s, just inside it.
    EXPECT_EQ(runTask(session->tokens()).value().idToken, first.idToken);
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 0);

    // Within five minutes: two callers at once share one refresh.
    clock.clock.advance(2000);
    // Both calls are made before either is run to its end. Finishing the first before making the
    // second would let the second find fresh tokens, and the test would no longer show that a
    // refresh is shared.
    auto one = session->tokens();
    auto two = session->tokens();
    const auto a = runTask(std::move(one));
    const auto b = runTask(std::move(two));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.value().idToken, first.idToken);
    EXPECT_EQ(a.value().idToken, b.value().idToken);
    EXPECT_EQ(a.value().refreshToken, first.refreshToken); // the service sends none back
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 1);

    // The refreshed tokens are fresh again; a forced refresh asks anyway.
    EXPECT_EQ(runTask(session->tokens()).value().idToken, a.value().idToken);
    EXPECT_TRUE(runTask(session->tokens(true)).ok());
    // The count runs from the start of the test: one shared refresh plus the forced one. A request
    // from the plain call in between would make it three.
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 2);
}

TEST_F(IdentitySessionTest, SignOutRevokesAndClears)
{
    addUser(kEmail, kPassword);
    // Kept from before the sign-out, since the session can no longer supply the refresh token that
    // the checks below look for.
    const TokenSet tokens = signIn();
    runTask(session->signOut());

    EXPECT_FALSE(store.holdsSession());
    const auto after = runTask(session->tokens());
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().kind, IdentityError::Kind::SignedOut);
    EXPECT_TRUE(after.error().rejectsSession());
    ASSERT_EQ(countOperation(QStringLiteral("RevokeToken")), 1);
    // This also shows that the failed tokens() call after the sign-out sent nothing: the
    // revocation is still the last request the service saw.
    EXPECT_TRUE(standin().requests(QStringLiteral("/identity/")).last().body.contains(tokens.refreshToken.toUtf8()));

    // The service no longer honours the revoked refresh token.
    const auto reuse = runTask(client->refresh(tokens.refreshToken));
    ASSERT_FALSE(reuse.ok());
    EXPECT_EQ(reuse.error().name, QStringLiteral("NotAuthorizedException"));
}

TEST_F(IdentitySessionTest, RejectedRefreshEndsTheSessionButTransportTroubleKeepsIt)
{
    addUser(kEmail, kPassword);
    signIn();

    // The service is unreachable or failing: errors that are not rejections; the session stays.
    sv::test::Standin::Answer dropped;
    dropped.drop = true;
    // A scripted answer serves one request, so the dropped connection and the 500 cover the two
    // passes below. A client that retried by itself would use up both in the first pass.
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    sv::test::Standin::Answer failing;
    failing.status = 500;
    failing.body = R"({"__type":"InternalErrorException","message":"try later"})";
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), failing);
    for (int i = 0; i < 2; ++i) {
        // The refresh has to be forced: the tokens are new, and a plain call would be answered
        // from the store without meeting the scripted failure.
        const auto result = runTask(session->tokens(true));
        ASSERT_FALSE(result.ok());
        EXPECT_FALSE(result.error().rejectsSession()) << result.error().text().toStdString();
        EXPECT_TRUE(store.holdsSession());
    }
    // The manual clock has not moved, so the tokens kept through both failures are still fresh and
    // a plain call returns them.
    EXPECT_TRUE(runTask(session->tokens()).ok());

    // Revoked elsewhere: the refresh is rejected and the local session ends.
    sv::test::Standin::Answer rejected;
    rejected.status = 400;
    rejected.body = R"({"__type":"NotAuthorizedException","message":"Refresh Token has been revoked"})";
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), rejected);
    const auto result = runTask(session->tokens(true));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().rejectsSession());
    EXPECT_FALSE(store.holdsSession());
    // Once the rejection has emptied the store, later calls report SignedOut rather than repeating
    // the service's error.
    EXPECT_EQ(runTask(session->tokens()).error().kind, IdentityError::Kind::SignedOut);
}

TEST_F(IdentitySessionTest, ForgotAndConfirmPassword)
{
    addUser(kEmail, kPassword);
    addUser(QStringLiteral("phone@example.com"), kPassword, {{QStringLiteral("deliveryMedium"), QStringLiteral("SMS")}});

    const auto started = runTask(session->resetPassword(kEmail));
    // The result can be fine and still carry no delivery details, so both are checked before the
    // value is dereferenced.
    ASSERT_TRUE(started.ok() && started.value());
    EXPECT_EQ(started.value()->medium, CodeDeliveryDetails::Medium::Email);
    EXPECT_EQ(started.value()->destination, QStringLiteral("l***@e***"));
    const auto phone = runTask(session->resetPassword(QStringLiteral("phone@example.com")));
    EXPECT_EQ(phone.value()->medium, CodeDeliveryDetails::Medium::Sms);
    EXPECT_EQ(runTask(session->resetPassword(QStringLiteral("nobody@example.com"))).error().name,
              QStringLiteral("UserNotFoundException"));

    const QString resetCode0 = code(kEmail, "reset");
    ASSERT_EQ(resetCode0.size(), 6);
    const QString wrong = resetCode0 == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const QString newPassword = QStringLiteral("N3wPassword");
    // Each row has one fault only: a wrong code with a good password, then the right code with a
    // weak password. Neither refusal may use up the code, which is needed again below.
    const struct {
        QString code;
        QString password;
        const char *error;
    } refused[] = {
        {wrong, newPassword, "CodeMismatchException"},
        {resetCode0, QStringLiteral("weak"), "InvalidPasswordException"},
    };
    for (const auto &c : refused) {
        const auto result = runTask(session->confirmResetPassword(kEmail, c.password, c.code));
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().isService());
        EXPECT_EQ(result.error().name, QLatin1String(c.error));
    }
    // No answer at all is not a service error (the caller tells the two apart).
    sv::test::Standin::Answer dropped;
    dropped.drop = true;
    standin().script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    // Code and password are both valid here, so the lost connection is the only possible cause of
    // the failure. The same call succeeds right after it.
    const auto offline = runTask(session->confirmResetPassword(kEmail, newPassword, resetCode0));
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error().kind, IdentityError::Kind::Transport);

    ASSERT_TRUE(runTask(session->confirmResetPassword(kEmail, newPassword, resetCode0)).ok());
    // The old password has to stop working as well; accepting the new one alone would not show
    // that it was replaced.
    EXPECT_EQ(runTask(session->signIn(kEmail, kPassword)).error().name, QStringLiteral("NotAuthorizedException"));
    EXPECT_TRUE(runTask(session->signIn(kEmail, newPassword)).value().isSignedIn());

    // An expired code.
    runTask(session->resetPassword(kEmail));
    standin().post(QStringLiteral("/__standin/identity/expire-codes"), R"({"email":"listener@example.com"})");
    // The code is the one just issued, so it matches; expiry must be reported as such and not as a
    // mismatch.
    EXPECT_EQ(runTask(session->confirmResetPassword(kEmail, newPassword, code(kEmail, "reset"))).error().name,
              QStringLiteral("ExpiredCodeException"));
}

TEST_F(IdentitySessionTest, ResendSignUpCode)
{
    addUser(kEmail, kPassword, {{QStringLiteral("confirmed"), false}});
    addUser(QStringLiteral("done@example.com"), kPassword);
    const auto sent = runTask(session->resendSignUpCode(kEmail));
    ASSERT_TRUE(sent.ok());
    EXPECT_EQ(sent.value().medium, CodeDeliveryDetails::Medium::Email);
    EXPECT_EQ(code(kEmail, "signup").size(), 6);
    // An account that is already confirmed has no sign-up left to confirm, and the service refuses
    // to send a code.
    EXPECT_EQ(runTask(session->resendSignUpCode(QStringLiteral("done@example.com"))).error().name,
              QStringLiteral("InvalidParameterException"));
}

TEST_F(IdentitySessionTest, NothingSecretInTheLogs)
{
    // Made before any account or request, so that the lines of the whole run are captured.
    sv::test::LogCapture logs;
    addUser(kEmail, kPassword);
    const TokenSet tokens = signIn();
    runTask(session->signIn(kEmail, QStringLiteral("Wr0ngSecret")));
    runTask(session->tokens(true));
    // The forced refresh replaced the ID token, so the new one is read back and searched for along
    // with the first.
    const TokenSet refreshed = runTask(session->tokens()).value();
    runTask(session->resetPassword(kEmail));
    const QString resetCode = code(kEmail, "reset");
    runTask(session->confirmResetPassword(kEmail, QStringLiteral("weak"), resetCode));
    runTask(session->confirmResetPassword(kEmail, QStringLiteral("N3wPassword"), resetCode));
    runTask(session->signOut());

    // Without this check an empty capture would pass, as the loop below would have nothing to look
    // at.
    ASSERT_FALSE(logs.lines().isEmpty());
    const QStringList secrets{kPassword, QStringLiteral("Wr0ngSecret"), QStringLiteral("N3wPassword"), resetCode,
                              tokens.idToken, tokens.accessToken, tokens.refreshToken, refreshed.idToken};
    for (const QString &line : logs.lines()) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// Holds on machines with and without a working keychain. Saving and loading must succeed either
// way; the two cases differ only in what a load reports after the clear.
TEST(TokenStoreTest, KeychainFallsBackToMemoryWithOneWarning)
{
    sv::test::LogCapture logs;
    KeychainTokenStore store(QStringLiteral("io.sonvale.identity.test"), QStringLiteral("session-test"));
    TokenSet tokens{QStringLiteral("id-secret-1"), QStringLiteral("access-secret-1"), QStringLiteral("refresh-secret-1"),
                    QDateTime::currentDateTimeUtc().addSecs(3600)};
    EXPECT_TRUE(runTask(store.save(tokens)));
    const auto loaded = runTask(store.load());
    ASSERT_TRUE(loaded.ok() && loaded.value());
    EXPECT_EQ(loaded.value()->refreshToken, tokens.refreshToken);
    runTask(store.clear());
    const auto cleared = runTask(store.load());
    if (store.isMemoryOnly()) {
        // The store could not be read: that is not "no entry".
        ASSERT_FALSE(cleared.ok());
        EXPECT_EQ(cleared.error().kind, IdentityError::Kind::Storage);
        EXPECT_FALSE(cleared.error().rejectsSession());
        // Four store operations ran by now, yet the fallback may be announced only once.
        EXPECT_EQ(logs.count(QStringLiteral("kept in memory")), 1);
    } else {
        ASSERT_TRUE(cleared.ok());
        EXPECT_FALSE(cleared.value());
    }
    // All three token values end in the same text, so one search covers them all.
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(QLatin1String("secret-1"))) << line.toStdString();
}
