#pragma once

// The signed-in session with the user pool: sign-in, the tokens (refreshed when they are within five
// minutes of expiry, or on demand), sign-out, and the password-reset and sign-up-code operations. This
// is the layer the authentication manager calls. Lives on the main thread.

#include "platform/identity/IdentityTypes.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/UserPoolClient.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace sv::platform::identity {

class IdentitySession : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMarginSeconds = 5 * 60;

    IdentitySession(UserPoolClient &client, TokenStore &store, QObject *parent = nullptr);
    ~IdentitySession() override;

    // Password sign-in. An unconfirmed account answers with the step confirmSignUp and a required
    // reset with resetPassword (not errors); tokens are stored when the step is done.
    QCoro::Task<Result<SignInResult>> signIn(QString username, QString password);

    // The session's tokens. Without `forceRefresh` the stored tokens come back as long as they are more
    // than five minutes from expiry; otherwise the refresh token is used. Callers that ask while a
    // refresh runs share it. A rejected refresh ends the local session; a transport or server error
    // leaves it in place. No session: an error of kind SignedOut. A secret store that could not be
    // read: an error of kind Storage (not a rejection), and the next call asks the store again.
    QCoro::Task<Result<TokenSet>> tokens(bool forceRefresh = false);

    // Forgets the tokens here, then revokes the refresh token at the service (best effort). When the
    // store cannot remove the stored entry now (locked, not answering), the sign-out holds all the same:
    // the entry counts as no session, and it is removed and its refresh token revoked the next time the
    // store answers (a token request, a sign-in, or the next run's session check).
    QCoro::Task<> signOut();

    // Adopts tokens obtained elsewhere (the hosted web sign-in).
    QCoro::Task<> adopt(TokenSet tokens);

    QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> resetPassword(QString username);
    QCoro::Task<Status> confirmResetPassword(QString username, QString newPassword, QString code);
    QCoro::Task<Result<CodeDeliveryDetails>> resendSignUpCode(QString username);

    // The step a service challenge stands for; absent for a challenge this client does not know.
    static std::optional<SignInResult> stepForChallenge(const AuthChallenge &challenge);

private:
    struct RefreshState;

    // Reads the stored session once; until the store has answered, every call asks it again.
    QCoro::Task<Status> ensureLoaded();
    // Ends a sign-out that is waiting for the store: revokes the stored entry's refresh token and removes
    // the entry once the store answers; then stores the session signed in meanwhile, if any.
    QCoro::Task<> finishPendingSignOut();
    // Stores `tokens`. While a sign-out waits for the store, the entry there is the old session's: the
    // new session stays in memory until that sign-out is finished, and is stored then.
    QCoro::Task<> store(TokenSet tokens);
    bool isFresh(const TokenSet &tokens) const;

    UserPoolClient &m_client;
    TokenStore &m_store;
    std::optional<TokenSet> m_tokens;
    bool m_loaded = false;
    quint64 m_generation = 0; // a sign-in or sign-out makes results of earlier requests stale
    std::shared_ptr<RefreshState> m_refresh;
    bool m_finishingSignOut = false;
};

} // namespace sv::platform::identity
