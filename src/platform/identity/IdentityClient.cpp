#include "platform/identity/IdentityClient.h"

#include <QPointer>

namespace sv::platform::identity {

IdentityClient::IdentityClient(QObject *parent)
    : IdentityClient(IdentityConfig::fromBuildSettings(), std::make_unique<KeychainTokenStore>(),
                     std::make_unique<DesktopUrlOpener>(), parent)
{
}

IdentityClient::IdentityClient(IdentityConfig config, std::unique_ptr<TokenStore> store,
                               std::unique_ptr<UrlOpener> opener, QObject *parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_problem(m_config.validate()),
      m_store(std::move(store)),
      m_opener(std::move(opener)),
      m_client(m_config),
      m_session(m_client, *m_store),
      m_web(m_config, *m_opener)
{
}

IdentityClient::~IdentityClient() = default;

QCoro::Task<Result<SignInResult>> IdentityClient::signIn(QString username, QString password)
{
    co_return co_await m_session.signIn(std::move(username), std::move(password));
}

QCoro::Task<Result<SignInResult>> IdentityClient::signInWithWeb(IdentityProvider provider)
{
    QPointer self(this);
    auto tokens = co_await m_web.signIn(provider);
    if (!tokens)
        co_return tokens.error();
    if (!self)
        co_return IdentityError::transport(QStringLiteral("Cancelled"), QStringLiteral("The client closed."));
    co_await m_session.adopt(tokens.value());
    co_return SignInResult{SignInStep::done, {}};
}

QCoro::Task<Result<TokenSet>> IdentityClient::fetchTokens(bool forceRefresh)
{
    if (!m_problem.isEmpty())
        co_return IdentityError::configuration(m_problem);
    co_return co_await m_session.tokens(forceRefresh);
}

QCoro::Task<> IdentityClient::signOut() { co_await m_session.signOut(); }

QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> IdentityClient::resetPassword(QString username)
{
    co_return co_await m_session.resetPassword(std::move(username));
}

QCoro::Task<Status> IdentityClient::confirmResetPassword(QString username, QString newPassword, QString code)
{
    co_return co_await m_session.confirmResetPassword(std::move(username), std::move(newPassword), std::move(code));
}

QCoro::Task<Result<CodeDeliveryDetails>> IdentityClient::resendSignUpCode(QString username)
{
    co_return co_await m_session.resendSignUpCode(std::move(username));
}

bool IdentityClient::handleRedirect(const QUrl &url) { return m_web.handleRedirect(url); }

} // namespace sv::platform::identity
