#include "platform/identity/IdentitySession.h"

#include "platform/Clock.h"
#include "platform/Logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <coroutine>
#include <vector>

namespace sv::platform::identity {

namespace {

const Logger &logger()
{
    static const Logger log("IdentitySession", "identity");
    return log;
}

QString parametersText(const QJsonObject &parameters)
{
    QStringList parts;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QString value = it.value().isString() ? it.value().toString()
                                                    : QString::fromUtf8(QJsonDocument(QJsonArray{it.value()})
                                                                            .toJson(QJsonDocument::Compact))
                                                          .mid(1)
                                                          .chopped(1);
        parts << (it.key() + QStringLiteral(": ") + value);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// One refresh in flight; callers that arrive meanwhile wait for its result.
struct IdentitySession::RefreshState {
    bool done = false;
    Result<TokenSet> result;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        RefreshState *state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    void finish(Result<TokenSet> value)
    {
        result = std::move(value);
        done = true;
        const auto resumeThese = std::move(waiters);
        waiters.clear();
        for (auto handle : resumeThese)
            handle.resume();
    }
};

IdentitySession::IdentitySession(UserPoolClient &client, TokenStore &store, QObject *parent)
    : QObject(parent), m_client(client), m_store(store)
{
}

IdentitySession::~IdentitySession()
{
    if (m_refresh && !m_refresh->done)
        m_refresh->finish(IdentityError::transport(QStringLiteral("Cancelled"), QStringLiteral("The session closed.")));
    if (m_tokens)
        m_tokens->wipe();
}

QCoro::Task<Status> IdentitySession::ensureLoaded()
{
    if (m_store.signOutPending()) {
        // The listener signed out: whatever the store still holds is no session.
        m_loaded = true;
        co_await finishPendingSignOut();
        co_return success();
    }
    if (m_loaded)
        co_return success();
    QPointer self(this);
    const quint64 generation = m_generation;
    auto stored = co_await m_store.load();
    if (!self || m_loaded || generation != m_generation)
        co_return success(); // a sign-in or sign-out meanwhile decided the session
    if (!stored)
        co_return stored.error(); // unknown whether a session is stored: not loaded, asked again next time
    m_loaded = true;
    m_tokens = std::move(stored.value());
    co_return success();
}

QCoro::Task<> IdentitySession::finishPendingSignOut()
{
    if (m_finishingSignOut || !m_store.signOutPending())
        co_return;
    m_finishingSignOut = true;
    QPointer self(this);
    auto stored = co_await m_store.load();
    if (!self)
        co_return;
    if (!stored) {
        m_finishingSignOut = false; // still locked or away: asked again next time
        co_return;
    }
    QString refreshToken = stored.value() ? stored.value()->refreshToken : QString();
    if (stored.value())
        stored.value()->wipe();
    const bool cleared = co_await m_store.clear();
    if (!self)
        co_return;
    m_finishingSignOut = false;
    if (!cleared)
        co_return;
    m_store.setSignOutPending(false);
    logger().info(QStringLiteral("The sign-out that waited for the secret store is complete"));
    if (m_tokens) // signed in again meanwhile: that session is the one to keep
        co_await m_store.save(copyOf(*m_tokens));
    if (!self || refreshToken.isEmpty())
        co_return;
    const auto revoked = co_await m_client.revokeToken(refreshToken);
    if (!revoked)
        logger().info(QStringLiteral("Revoking the refresh token failed: ") + revoked.error().name);
}

QCoro::Task<> IdentitySession::store(TokenSet tokens)
{
    if (m_store.signOutPending()) {
        co_await finishPendingSignOut(); // stores the session once the old entry is gone
        co_return;
    }
    co_await m_store.save(std::move(tokens));
}

bool IdentitySession::isFresh(const TokenSet &tokens) const
{
    const QDateTime now = Clock::instance().now().toUTC();
    return tokens.expiresAt.isValid() && now.secsTo(tokens.expiresAt) > kRefreshMarginSeconds;
}

std::optional<SignInResult> IdentitySession::stepForChallenge(const AuthChallenge &challenge)
{
    const QString &name = challenge.name;
    const QJsonObject &p = challenge.parameters;
    const QString info = parametersText(p);
    if (name == QLatin1String("SMS_MFA")) {
        CodeDeliveryDetails details;
        details.medium = CodeDeliveryDetails::Medium::Sms;
        details.destination = p.value(QStringLiteral("CODE_DELIVERY_DESTINATION")).toString();
        return SignInResult{SignInStep::confirmSignInWithSMSMFACode, details.text() + QStringLiteral(", nil")};
    }
    if (name == QLatin1String("SOFTWARE_TOKEN_MFA"))
        return SignInResult{SignInStep::confirmSignInWithTOTPCode, {}};
    if (name == QLatin1String("EMAIL_OTP")) {
        CodeDeliveryDetails details;
        details.medium = CodeDeliveryDetails::Medium::Email;
        details.destination = p.value(QStringLiteral("CODE_DELIVERY_DESTINATION")).toString();
        return SignInResult{SignInStep::confirmSignInWithOTP, details.text()};
    }
    if (name == QLatin1String("NEW_PASSWORD_REQUIRED"))
        return SignInResult{SignInStep::confirmSignInWithNewPassword, info};
    if (name == QLatin1String("CUSTOM_CHALLENGE"))
        return SignInResult{SignInStep::confirmSignInWithCustomChallenge, info};
    if (name == QLatin1String("SELECT_MFA_TYPE"))
        return SignInResult{SignInStep::continueSignInWithMFASelection, p.value(QStringLiteral("MFAS_CAN_CHOOSE")).toString()};
    if (name == QLatin1String("SELECT_CHALLENGE"))
        return SignInResult{SignInStep::continueSignInWithFirstFactorSelection,
                            p.value(QStringLiteral("AVAILABLE_CHALLENGES")).toString()};
    if (name == QLatin1String("PASSWORD") || name == QLatin1String("PASSWORD_SRP"))
        return SignInResult{SignInStep::confirmSignInWithPassword, {}};
    if (name == QLatin1String("MFA_SETUP")) {
        const QString canSetUp = p.value(QStringLiteral("MFAS_CAN_SETUP")).toString();
        const bool totp = canSetUp.contains(QLatin1String("SOFTWARE_TOKEN_MFA"));
        const bool email = canSetUp.contains(QLatin1String("EMAIL_OTP"));
        if (totp && email)
            return SignInResult{SignInStep::continueSignInWithMFASetupSelection, canSetUp};
        if (email)
            return SignInResult{SignInStep::continueSignInWithEmailMFASetup, {}};
        return SignInResult{SignInStep::continueSignInWithTOTPSetup, info};
    }
    return std::nullopt;
}

QCoro::Task<Result<SignInResult>> IdentitySession::signIn(QString username, QString password)
{
    QPointer self(this);
    auto answer = co_await m_client.passwordAuth(std::move(username), std::move(password));
    if (!self)
        co_return IdentityError::transport(QStringLiteral("Cancelled"), QStringLiteral("The session closed."));
    if (!answer) {
        if (answer.error().is(QStringLiteral("UserNotConfirmedException")))
            co_return SignInResult{SignInStep::confirmSignUp, {}};
        if (answer.error().is(QStringLiteral("PasswordResetRequiredException")))
            co_return SignInResult{SignInStep::resetPassword, QStringLiteral("nil")};
        co_return answer.error();
    }
    if (!answer.value().tokens) {
        auto step = stepForChallenge(answer.value().challenge);
        if (!step)
            co_return IdentityError::transport(QStringLiteral("UnsupportedChallenge"),
                                               QStringLiteral("The identity service asked for an unknown challenge ") +
                                                   answer.value().challenge.name);
        co_return *step;
    }
    co_await adopt(*answer.value().tokens);
    co_return SignInResult{SignInStep::done, {}};
}

QCoro::Task<> IdentitySession::adopt(TokenSet tokens)
{
    ++m_generation;
    m_refresh.reset(); // a refresh still running answers its own callers, and is not joined any more
    m_loaded = true;
    if (m_tokens)
        m_tokens->wipe();
    m_tokens = tokens;
    co_await store(std::move(tokens));
}

QCoro::Task<Result<TokenSet>> IdentitySession::tokens(bool forceRefresh)
{
    QPointer self(this);
    const Status loaded = co_await ensureLoaded();
    if (!self)
        co_return IdentityError::transport(QStringLiteral("Cancelled"), QStringLiteral("The session closed."));
    if (!loaded)
        co_return loaded.error();
    if (!m_tokens)
        co_return IdentityError::signedOut();
    if (!forceRefresh && isFresh(*m_tokens))
        co_return copyOf(*m_tokens);
    if (m_tokens->refreshToken.isEmpty())
        co_return IdentityError::signedOut();

    if (m_refresh) {
        const auto shared = m_refresh;
        co_await shared->wait();
        co_return copyOf(shared->result);
    }

    const auto state = std::make_shared<RefreshState>();
    m_refresh = state;
    const quint64 generation = m_generation;
    logger().debug(forceRefresh ? QStringLiteral("Refreshing the session (forced)")
                                : QStringLiteral("Refreshing the session (tokens near expiry)"));
    auto refreshed = co_await m_client.refresh(m_tokens->refreshToken);

    if (!self || state->done) // the session went away meanwhile; the waiters were answered
        co_return state->done ? copyOf(state->result) : refreshed;
    if (m_refresh == state)
        m_refresh.reset();
    if (generation != m_generation) {
        refreshed = IdentityError::signedOut(); // a sign-in or sign-out came first
    } else if (refreshed) {
        m_tokens = refreshed.value();
    } else if (refreshed.error().rejectsSession()) {
        logger().info(QStringLiteral("The identity service rejected the session: ") + refreshed.error().name);
        ++m_generation;
        m_tokens->wipe();
        m_tokens.reset();
    }
    state->finish(refreshed);
    if (!self)
        co_return refreshed;
    if (refreshed && generation == m_generation)
        co_await store(refreshed.value());
    else if (!refreshed && refreshed.error().rejectsSession() && !m_tokens)
        co_await m_store.clear();
    co_return refreshed;
}

QCoro::Task<> IdentitySession::signOut()
{
    QPointer self(this);
    co_await ensureLoaded(); // a store that cannot be read leaves nothing to revoke now; see below
    if (!self)
        co_return;
    ++m_generation;
    m_refresh.reset();
    m_loaded = true; // signed out now, whatever a later read of the store would say
    QString refreshToken = m_tokens ? m_tokens->refreshToken : QString();
    if (m_tokens)
        m_tokens->wipe();
    m_tokens.reset();
    const bool cleared = co_await m_store.clear();
    if (!self)
        co_return;
    if (!cleared && !m_store.signOutPending()) {
        // Locked or away: the entry stays for now. The sign-out is kept, so that the entry is no
        // session at any later read, and it is finished when the store answers again.
        m_store.setSignOutPending(true);
        logger().info(QStringLiteral("The secret store could not remove the session now; the sign-out finishes "
                                     "when the store answers again"));
    }
    if (refreshToken.isEmpty())
        co_return;
    const auto revoked = co_await m_client.revokeToken(refreshToken);
    if (!revoked)
        logger().info(QStringLiteral("Revoking the refresh token failed: ") + revoked.error().name);
}

QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> IdentitySession::resetPassword(QString username)
{
    co_return co_await m_client.forgotPassword(std::move(username));
}

QCoro::Task<Status> IdentitySession::confirmResetPassword(QString username, QString newPassword, QString code)
{
    co_return co_await m_client.confirmForgotPassword(std::move(username), std::move(code), std::move(newPassword));
}

QCoro::Task<Result<CodeDeliveryDetails>> IdentitySession::resendSignUpCode(QString username)
{
    co_return co_await m_client.resendConfirmationCode(std::move(username));
}

} // namespace sv::platform::identity
