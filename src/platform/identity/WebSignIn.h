#pragma once

// Web sign-in at the identity service's hosted pages: the authorisation-code flow with PKCE (S256)
// in the default browser, returning through the redirect address. A redirect is accepted only while
// an attempt is pending, with that attempt's state, once, and before the time limit.

#include "platform/identity/IdentityConfig.h"
#include "platform/identity/IdentityTypes.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

#include <memory>

namespace sv::platform::identity {

enum class IdentityProvider { Amazon, Google, Apple };

// The provider's name at the hosted pages ("LoginWithAmazon", "Google", "SignInWithApple").
QString identityProviderName(IdentityProvider provider);

namespace pkce {
// 32 random bytes, base64url without padding (43 characters).
QByteArray makeVerifier();
// base64url(SHA-256(verifier)) without padding.
QByteArray challengeFor(const QByteArray &verifier);
} // namespace pkce

// Opens an address outside the application (the default browser). A seam for tests.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// QDesktopServices::openUrl.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

class WebSignIn : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5 * 60 * 1000;

    WebSignIn(IdentityConfig config, UrlOpener &opener, QObject *parent = nullptr);
    ~WebSignIn() override;

    // Opens the hosted page for `provider`, waits for the redirect and exchanges its code for tokens.
    // A newer attempt ends an older one.
    QCoro::Task<Result<TokenSet>> signIn(IdentityProvider provider);

    // Hands over a redirect ("tidewood://auth?code=...&state=..."). True when the pending attempt took
    // it: only a redirect with that attempt's state does, and it ends the attempt with its code or its
    // error. Everything else (no attempt waiting, another address, another or no state) is ignored and
    // leaves a waiting attempt as it is.
    bool handleRedirect(const QUrl &url);

    bool isPending() const { return m_attempt != nullptr; }

    QUrl authorizeUrl(IdentityProvider provider, const QByteArray &state, const QByteArray &challenge) const;

private:
    struct Attempt;
    QCoro::Task<Result<TokenSet>> exchange(QString code, QByteArray verifier);

    IdentityConfig m_config;
    QString m_problem;
    UrlOpener &m_opener;
    std::shared_ptr<Attempt> m_attempt;
};

} // namespace sv::platform::identity
