#pragma once

// The one object through which the application talks to the identity service: password and web
// sign-in, the session check at start, the tokens of every backend call, sign-out, password reset and
// its confirmation, and the resend of the sign-up code. It keeps ConfigurationService::isUserSignedIn
// in step with the service. No operation throws: each returns a flag, an optional value or a
// SignInOutcome. Lives on the main thread; callers co_await its operations there.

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
    // Why the last identity operation failed ("signedOut", "offline", "refused"); empty before any
    // failure. The service's error name, when it gave one, is `lastErrorName`.
    Q_PROPERTY(QString lastError READ lastErrorKind NOTIFY lastErrorChanged)
    Q_PROPERTY(QString lastErrorName READ lastErrorName NOTIFY lastErrorChanged)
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
    // Refreshes the session at the service. False when there is no usable session. The listener is
    // signed out only when the service turns the session down; a session that could not be checked
    // (no network, server trouble) is kept for the next try.
    virtual QCoro::Task<bool> validateSession();
    virtual QCoro::Task<bool> signIn(QString email, QString password);
    virtual QCoro::Task<SignInOutcome> signInCheckingConfirmation(QString email, QString password);
    virtual QCoro::Task<bool> amazonSignIn();
    virtual QCoro::Task<bool> googleSignIn();
    virtual QCoro::Task<bool> appleSignIn();
    // Marks the listener signed in when the sign-in is done; set before the caller resumes.
    virtual void handleSignInResult(const platform::identity::SignInResult &result);

    // The address the reset code went to (or `email` when the reset needed no code); absent on failure
    // or when the code went to a phone.
    QCoro::Task<std::optional<QString>> resetPassword(QString email);
    // Absent on success; "code" when the service refused (wrong or expired code, weak password, ...),
    // "error" for any other failure.
    QCoro::Task<std::optional<QString>> confirmResetPassword(QString code, QString email, QString newPassword);
    // True when a new code went to an e-mail address.
    QCoro::Task<bool> resendSignUpCode(QString email);

    // A "tidewood://auth?..." address handed to the application; true when a pending web sign-in took it.
    bool handleRedirect(const QUrl &url);

    platform::identity::IdentityClient &client() { return *m_client; }

    const std::optional<ServiceError> &lastError() const { return m_lastError; }
    QString lastErrorKind() const;
    QString lastErrorName() const { return m_lastError ? m_lastError->message : QString(); }
    // The kind a screen tells an identity failure by.
    static ServiceError serviceError(const platform::identity::IdentityError &error);

Q_SIGNALS:
    void lastErrorChanged();

private:
    struct TokenLines;
    QCoro::Task<std::optional<platform::identity::TokenSet>> sessionTokens(const TokenLines &lines);
    QCoro::Task<bool> webSignIn(platform::identity::IdentityProvider provider, QString operation);
    QCoro::Task<std::optional<platform::identity::SignInResult>> passwordSignIn(QString email, QString password);

    ConfigurationService &m_configuration;
    void noteError(const platform::identity::IdentityError &error);

    platform::Logger m_logger{"AuthenticationManager", "authentication"};
    std::optional<ServiceError> m_lastError;
    std::unique_ptr<platform::identity::IdentityClient> m_client;
};

} // namespace sv
