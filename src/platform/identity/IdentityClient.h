#pragma once

// The identity-service client as the application uses it: configured once from the build settings,
// with password and web sign-in, the session's tokens (refreshed near expiry or on demand), sign-out,
// password reset and its confirmation, and the resend of the sign-up code. Every operation returns a
// result; nothing throws. Lives on the main thread.

#include "platform/identity/IdentityConfig.h"
#include "platform/identity/IdentitySession.h"
#include "platform/identity/IdentityTypes.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/UserPoolClient.h"
#include "platform/identity/WebSignIn.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace sv::platform::identity {

class IdentityClient : public QObject {
    Q_OBJECT
public:
    // Settings from the build, tokens in the Secret Service (memory when none answers), the default
    // browser for web sign-in.
    explicit IdentityClient(QObject *parent = nullptr);
    IdentityClient(IdentityConfig config, std::unique_ptr<TokenStore> store, std::unique_ptr<UrlOpener> opener,
                   QObject *parent = nullptr);
    ~IdentityClient() override;

    // Empty when the configuration is usable; otherwise what is wrong, and every operation fails with
    // a configuration error.
    const QString &configurationProblem() const { return m_problem; }
    const IdentityConfig &config() const { return m_config; }

    QCoro::Task<Result<SignInResult>> signIn(QString username, QString password);
    // The hosted page of `provider`; the step is done once its tokens are stored.
    QCoro::Task<Result<SignInResult>> signInWithWeb(IdentityProvider provider);
    QCoro::Task<Result<TokenSet>> fetchTokens(bool forceRefresh = false);
    QCoro::Task<> signOut();
    QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> resetPassword(QString username);
    QCoro::Task<Status> confirmResetPassword(QString username, QString newPassword, QString code);
    QCoro::Task<Result<CodeDeliveryDetails>> resendSignUpCode(QString username);

    // A "tidewood://auth?..." address handed to the application (see WebSignIn::handleRedirect).
    bool handleRedirect(const QUrl &url);

private:
    IdentityConfig m_config;
    QString m_problem;
    std::unique_ptr<TokenStore> m_store;
    std::unique_ptr<UrlOpener> m_opener;
    UserPoolClient m_client;
    IdentitySession m_session;
    WebSignIn m_web;
};

} // namespace sv::platform::identity
