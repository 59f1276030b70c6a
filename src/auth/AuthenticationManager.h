#pragma once

// The one object through which the application talks to the identity service: password and web
// sign-in, the session check at start, the tokens of every backend call, sign-out, password reset and
// its confirmation, and the resend of the sign-up code. It keeps ConfigurationService::isUserSignedIn
// in step with the service. No operation throws: each request answers with its own ServiceResult, the
// flag, text or SignInOutcome it yields or the ServiceError that stands in for it (signed out, offline,
// refused), so two requests that overlap never see each other's failure. Lives on the main thread;
// callers co_await its operations there.

#include "platform/Logger.h"
#include "platform/identity/IdentityClient.h"
#include "services/ServiceError.h"
#include "services/TokenProvider.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace sv {

class ConfigurationService;

enum class SignInOutcome : std::uint8_t {
    signedIn = 0,
    confirmationNeeded = 1,
    failed = 2,
};

class AuthenticationManager : public QObject, public TokenProvider {
    Q_OBJECT
public:
    // The application's instance, as the composition root built it: the settings store and an identity
    // client configured from the build settings (tokens in the Secret Service, the default browser for
    // web sign-in).
    static AuthenticationManager &shared();

    // A configuration problem of `client` is logged and reported here, once; the object is usable all
    // the same (every operation then takes its failure path).
    AuthenticationManager(ConfigurationService &configuration,
                          std::unique_ptr<platform::identity::IdentityClient> client, QObject *parent = nullptr);
    ~AuthenticationManager() override;

    // Forgets the session at the service and here, then clears the stored account settings.
    virtual QCoro::Task<> signOut();
    // The ID token of the session; absent while nobody is signed in or when the tokens are unavailable.
    QCoro::Task<std::optional<QString>> fetchToken() override;
    // (ID token, access token) of the session, with the same guards.
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override;
    // Refreshes the session at the service: true when it yields an ID token, false for a session without
    // one. An error when the session could not be had: "signedOut" when the service turned it down or
    // there is none (the listener is then signed out), "offline" or "refused" when it could not be
    // checked (no network, server trouble): that session is kept for the next try.
    virtual QCoro::Task<ServiceResult<bool>> validateSession();
    // Password sign-in: true when it is done, false when the service asks for another step first; an
    // error ("refused" for a wrong password or an unknown account) when it failed.
    virtual QCoro::Task<ServiceResult<bool>> signIn(QString email, QString password);
    // The same exchange, told as an outcome: `failed` is a next step this application cannot finish;
    // a failed exchange is the error.
    virtual QCoro::Task<ServiceResult<SignInOutcome>> signInCheckingConfirmation(QString email, QString password);
    // Web sign-in with a provider: true when it is done; an error when it failed, timed out or was
    // closed.
    virtual QCoro::Task<ServiceResult<bool>> amazonSignIn();
    virtual QCoro::Task<ServiceResult<bool>> googleSignIn();
    virtual QCoro::Task<ServiceResult<bool>> appleSignIn();
    // Marks the listener signed in when the sign-in is done; set before the caller resumes.
    virtual void handleSignInResult(const platform::identity::SignInResult &result);

    // The address the reset code went to (or `email` when the reset needed no code); absent when the
    // code went to a phone; the error when the reset could not be started.
    QCoro::Task<ServiceResult<std::optional<QString>>> resetPassword(QString email);
    // Done when the new password is set. A refusal of the service (wrong or expired code, weak
    // password, unknown account, ...) is a "refused" error; any other failure has another kind.
    QCoro::Task<ServiceResult<void>> confirmResetPassword(QString code, QString email, QString newPassword);
    // True when a new code went to an e-mail address, false when it went elsewhere; the error when
    // none was sent.
    QCoro::Task<ServiceResult<bool>> resendSignUpCode(QString email);

    // A "tidewood://auth?..." address handed to the application; true when a pending web sign-in took it.
    bool handleRedirect(const QUrl &url);

    platform::identity::IdentityClient &client() { return *m_client; }

    // The kind a screen tells the failure of an identity request by: every refusal of the service is
    // "refused", a missing session "signedOut", no answer (or a client that could not send, its settings
    // being unusable) "offline".
    static ServiceError serviceError(const platform::identity::IdentityError &error);
    // The same for a session fetch, where a refusal that ends the session is "signedOut".
    static ServiceError sessionError(const platform::identity::IdentityError &error);

private:
    struct TokenLines;
    QCoro::Task<std::optional<platform::identity::TokenSet>> sessionTokens(const TokenLines &lines);
    QCoro::Task<ServiceResult<bool>> webSignIn(platform::identity::IdentityProvider provider, QString operation);
    QCoro::Task<ServiceResult<platform::identity::SignInResult>> passwordSignIn(QString email, QString password);

    ConfigurationService &m_configuration;
    platform::Logger m_logger{"AuthenticationManager", "authentication"};
    std::unique_ptr<platform::identity::IdentityClient> m_client;
};

} // namespace sv
