#include "platform/identity/WebSignIn.h"

#include "platform/NetworkAccess.h"

#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/identity/Srp.h"

#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <openssl/crypto.h>

#include <coroutine>
#include <optional>

namespace sv::platform::identity {

namespace {

const Logger &logger()
{
    static const Logger log("WebSignIn", "identity");
    return log;
}

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// name=value pairs, each value percent-encoded except the unreserved characters.
QByteArray encodePairs(const QList<std::pair<QString, QString>> &pairs)
{
    QByteArray out;
    for (const auto &[name, value] : pairs) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

IdentityError webError(const char *name, const char *message)
{
    return IdentityError::transport(QString::fromLatin1(name), QString::fromLatin1(message));
}

} // namespace

QString identityProviderName(IdentityProvider provider)
{
    switch (provider) {
    case IdentityProvider::Amazon:
        return QStringLiteral("LoginWithAmazon");
    case IdentityProvider::Google:
        return QStringLiteral("Google");
    case IdentityProvider::Apple:
        return QStringLiteral("SignInWithApple");
    }
    return {};
}

namespace pkce {

QByteArray makeVerifier() { return base64Url(srp::randomBytes(32)); }

QByteArray challengeFor(const QByteArray &verifier) { return base64Url(srp::sha256(verifier)); }

} // namespace pkce

bool DesktopUrlOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

// One pending sign-in: its state and verifier, its time limit, and the coroutine waiting for it.
struct WebSignIn::Attempt {
    QByteArray state;
    QByteArray verifier;
    std::optional<Result<QString>> outcome; // the code, or why there is none
    std::coroutine_handle<> waiter;
    Timer timer;

    void finish(Result<QString> result)
    {
        if (outcome)
            return;
        outcome = std::move(result);
        timer.stop();
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }

    struct Awaiter {
        Attempt *attempt;
        bool await_ready() const noexcept { return attempt->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { attempt->waiter = handle; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
};

WebSignIn::WebSignIn(IdentityConfig config, UrlOpener &opener, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_problem(m_config.validate()), m_opener(opener)
{
}

WebSignIn::~WebSignIn()
{
    if (auto attempt = std::move(m_attempt))
        attempt->finish(webError("Cancelled", "The sign-in was closed."));
}

QUrl WebSignIn::authorizeUrl(IdentityProvider provider, const QByteArray &state, const QByteArray &challenge) const
{
    QUrl url = m_config.webBaseUrl();
    url.setPath(QStringLiteral("/oauth2/authorize"));
    const QByteArray query = encodePairs({
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), m_config.appClientId},
        {QStringLiteral("redirect_uri"), m_config.redirectUri},
        {QStringLiteral("scope"), m_config.scopes.join(QLatin1Char(' '))},
        {QStringLiteral("identity_provider"), identityProviderName(provider)},
        {QStringLiteral("state"), QString::fromLatin1(state)},
        {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    });
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QCoro::Task<Result<TokenSet>> WebSignIn::signIn(IdentityProvider provider)
{
    if (!m_problem.isEmpty())
        co_return IdentityError::configuration(m_problem);
    if (auto older = std::move(m_attempt))
        older->finish(webError("Superseded", "A newer sign-in started."));

    const auto attempt = std::make_shared<Attempt>();
    attempt->state = base64Url(srp::randomBytes(32));
    attempt->verifier = pkce::makeVerifier();
    if (attempt->state.size() != 43 || attempt->verifier.size() != 43)
        co_return webError("RandomUnavailable", "No random bytes.");
    m_attempt = attempt;
    std::weak_ptr<Attempt> weak = attempt;
    attempt->timer.startOnce(kTimeoutMs, [weak] {
        if (auto a = weak.lock())
            a->finish(webError("TimedOut", "No answer from the sign-in page in time."));
    });

    QPointer self(this);
    if (!m_opener.open(authorizeUrl(provider, attempt->state, pkce::challengeFor(attempt->verifier))))
        attempt->finish(webError("BrowserUnavailable", "The sign-in page could not be opened."));
    co_await attempt->wait();
    if (self && m_attempt == attempt)
        m_attempt.reset();

    const Result<QString> outcome = *attempt->outcome;
    if (!outcome)
        co_return outcome.error();
    if (!self)
        co_return webError("Cancelled", "The sign-in was closed.");
    co_return co_await exchange(outcome.value(), attempt->verifier);
}

bool WebSignIn::handleRedirect(const QUrl &url)
{
    const QUrl expected(m_config.redirectUri);
    if (!m_attempt || url.scheme() != expected.scheme() || url.host() != expected.host() ||
        url.path() != expected.path() || !url.userInfo().isEmpty() || url.port() != expected.port()) {
        logger().info(QStringLiteral("A sign-in redirect was ignored: no sign-in is waiting for it"));
        return false;
    }
    const QUrlQuery query(url);
    const QByteArray state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1();
    if (!sameSecret(state, m_attempt->state)) {
        // Another attempt's answer, a stale tab, or any local process calling the hand-over: it must
        // not end the sign-in the listener is in the middle of.
        logger().warning(QStringLiteral("A sign-in redirect that does not belong to the waiting sign-in was ignored"));
        return false;
    }
    const auto attempt = std::move(m_attempt); // one redirect per attempt, whatever it says
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        attempt->finish(IdentityError::service(
            error, query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded), 0));
        return true;
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        attempt->finish(webError("InvalidRedirect", "The sign-in answer carries no code."));
        return true;
    }
    attempt->finish(Result<QString>(code));
    return true;
}

QCoro::Task<Result<TokenSet>> WebSignIn::exchange(QString code, QByteArray verifier)
{
    QUrl url = m_config.webBaseUrl();
    url.setPath(QStringLiteral("/oauth2/token"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(30000);
    const QByteArray body = encodePairs({
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("client_id"), m_config.appClientId},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), m_config.redirectUri},
        {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)},
    });

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(networkAccess().post(request, body),
                                                                      [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    if (status == 0)
        co_return IdentityError::transport(QStringLiteral("NetworkError"), reply->errorString());
    if (status != 200) {
        const QString name = answer.value(QStringLiteral("error")).toString();
        logger().info(QStringLiteral("The token endpoint answered ") + QString::number(status) + QLatin1Char(' ') + name);
        if (name.isEmpty())
            co_return IdentityError::transport(QStringLiteral("HttpError"),
                                               QStringLiteral("HTTP status ") + QString::number(status), status);
        co_return IdentityError::service(name, answer.value(QStringLiteral("error_description")).toString(), status);
    }
    TokenSet tokens;
    tokens.idToken = answer.value(QStringLiteral("id_token")).toString();
    tokens.accessToken = answer.value(QStringLiteral("access_token")).toString();
    tokens.refreshToken = answer.value(QStringLiteral("refresh_token")).toString();
    const auto expiresAt =
        tokenExpiry(answer.value(QStringLiteral("expires_in")).toDouble(), Clock::instance().now().toUTC());
    if (tokens.idToken.isEmpty() || tokens.accessToken.isEmpty() || tokens.refreshToken.isEmpty() || !expiresAt)
        co_return IdentityError::transport(QStringLiteral("InvalidResponse"),
                                           QStringLiteral("The token endpoint's answer has an unexpected shape."));
    tokens.expiresAt = *expiresAt;
    co_return tokens;
}

} // namespace sv::platform::identity
