#include "auth/AuthenticationManager.h"

#include "platform/Installed.h"

#include "services/ConfigurationService.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QPointer>
#include <QThread>

namespace sv {

using platform::identity::CodeDeliveryDetails;
using platform::identity::IdentityClient;
using platform::identity::IdentityError;
using platform::identity::IdentityProvider;
using platform::identity::SignInResult;
using platform::identity::SignInStep;
using platform::identity::TokenSet;

namespace {

// What crash reporting gets of an identity error: its kind, the service's error name and message.
// Identity errors never carry a request value, so nothing secret leaves this way.
ErrorInfo errorInfo(const IdentityError &error)
{
    QString domain;
    switch (error.kind) {
    case IdentityError::Kind::Service:
        domain = QStringLiteral("IdentityService");
        break;
    case IdentityError::Kind::Transport:
        domain = QStringLiteral("IdentityTransport");
        break;
    case IdentityError::Kind::Configuration:
        domain = QStringLiteral("IdentityConfiguration");
        break;
    case IdentityError::Kind::SignedOut:
        domain = QStringLiteral("IdentitySignedOut");
        break;
    case IdentityError::Kind::Storage:
        domain = QStringLiteral("IdentityStorage");
        break;
    }
    return ErrorInfo{domain, error.httpStatus, error.text()};
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// The lines that tell fetchToken and getTokenInfo apart.
struct AuthenticationManager::TokenLines {
    QString notSignedIn;
    QString noTokensReport;
};

AuthenticationManager &AuthenticationManager::shared() { return platform::Installed<AuthenticationManager>::get(); }

AuthenticationManager::AuthenticationManager(ConfigurationService &configuration, std::unique_ptr<IdentityClient> client,
                                             QObject *parent)
    : QObject(parent), m_configuration(configuration), m_client(std::move(client))
{
    const QString problem = m_client->configurationProblem();
    if (!problem.isEmpty()) {
        m_logger.fault(QStringLiteral("AuthenticationManager initialization error: ") + problem);
        CrashlyticsManager::shared().log(QStringLiteral("AuthenticationManager initialization error: ") + problem);
    }
}

AuthenticationManager::~AuthenticationManager()
{
    if (TokenProvider::shared() == this)
        TokenProvider::setShared(nullptr);
}

QCoro::Task<> AuthenticationManager::signOut()
{
    QPointer self(this);
    co_await m_client->signOut();
    if (!self)
        co_return;
    m_configuration.reset();
    m_logger.info(QStringLiteral("Signed out"));
}

QCoro::Task<std::optional<TokenSet>> AuthenticationManager::sessionTokens(const TokenLines &lines)
{
    if (!m_configuration.isUserSignedIn()) {
        m_logger.debug(lines.notSignedIn);
        co_return std::nullopt;
    }
    QPointer self(this);
    const auto tokens = co_await m_client->fetchTokens(false);
    if (!self)
        co_return std::nullopt;
    if (!tokens) {
        // Our client has no session kind other than the user pool's, so "no user-pool tokens" cannot
        // come up; every failure is one of the session fetch or of its tokens, and both are recorded.
        CrashlyticsManager::shared().record(errorInfo(tokens.error()));
        co_return std::nullopt;
    }
    if (tokens.value().idToken.isEmpty() && tokens.value().accessToken.isEmpty()) {
        m_logger.error(QStringLiteral("Could not fetch Cognito tokens"));
        CrashlyticsManager::shared().log(lines.noTokensReport);
        co_return std::nullopt;
    }
    co_return tokens.value();
}

QCoro::Task<std::optional<QString>> AuthenticationManager::fetchToken()
{
    static const TokenLines lines{QStringLiteral("User is not signed in"), QStringLiteral("Could not fetch Cognito tokens")};
    const auto tokens = co_await sessionTokens(lines);
    if (!tokens)
        co_return std::nullopt;
    co_return tokens->idToken;
}

QCoro::Task<std::optional<std::pair<QString, QString>>> AuthenticationManager::getTokenInfo()
{
    static const TokenLines lines{QStringLiteral("User is not signed in (geTokenInfo)"),
                                  QStringLiteral("Could not fetch Cognito tokens (geTokenInfo)")};
    const auto tokens = co_await sessionTokens(lines);
    if (!tokens)
        co_return std::nullopt;
    co_return std::make_pair(tokens->idToken, tokens->accessToken);
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::validateSession()
{
    QPointer self(this);
    const auto tokens = co_await m_client->fetchTokens(true);
    if (!self)
        co_return ServiceError::offline();
    if (!tokens) {
        const ServiceError error = sessionError(tokens.error());
        if (error.kind == ServiceErrorKind::SignedOut) {
            m_logger.debug(QStringLiteral("session is not valid! User was signed out"));
            co_await signOut();
        } else {
            // No network or trouble at the service: the session may well be good. Keep it (and the
            // listener's settings) and check again next time.
            m_logger.debug(QStringLiteral("session could not be checked, kept for the next try: ") +
                           tokens.error().text());
        }
        co_return error;
    }
    m_logger.debug(QStringLiteral("session is valid!"));
    co_return !tokens.value().idToken.isEmpty();
}

QCoro::Task<ServiceResult<SignInResult>> AuthenticationManager::passwordSignIn(QString email, QString password)
{
    QPointer self(this);
    const auto result = co_await m_client->signIn(std::move(email), std::move(password));
    if (!self)
        co_return ServiceError::offline();
    if (!result) {
        m_logger.fault(QStringLiteral("sign in error ") + result.error().text());
        CrashlyticsManager::shared().record(errorInfo(result.error()));
        co_return serviceError(result.error());
    }
    co_return result.value();
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::signIn(QString email, QString password)
{
    const auto result = co_await passwordSignIn(std::move(email), std::move(password));
    if (!result)
        co_return result.error();
    const QString step = signInStepDescription(*result);
    m_logger.info(QStringLiteral("next step?, ") + step);
    m_logger.info(QStringLiteral("is signed in?, ") + boolText(result->isSignedIn()));
    if (!result->isSignedIn())
        CrashlyticsManager::shared().log(QStringLiteral("User not logged in. Next step: ") + step);
    handleSignInResult(*result);
    co_return result->isSignedIn();
}

QCoro::Task<ServiceResult<SignInOutcome>> AuthenticationManager::signInCheckingConfirmation(QString email,
                                                                                            QString password)
{
    const auto result = co_await passwordSignIn(std::move(email), std::move(password));
    if (!result)
        co_return result.error();
    handleSignInResult(*result);
    switch (result->step) {
    case SignInStep::done:
        co_return SignInOutcome::signedIn;
    case SignInStep::confirmSignUp:
        m_logger.info(QStringLiteral("confirmSignUp"));
        co_return SignInOutcome::confirmationNeeded;
    default:
        break;
    }
    m_logger.info(signInStepName(result->step));
    m_logger.info(QStringLiteral("next step?, ") + signInStepDescription(*result));
    m_logger.info(QStringLiteral("is signed in?, false"));
    co_return SignInOutcome::failed;
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::webSignIn(IdentityProvider provider, QString operation)
{
    QPointer self(this);
    const auto result = co_await m_client->signInWithWeb(provider);
    if (!self)
        co_return ServiceError::offline();
    if (!result) {
        m_logger.fault(operation + QStringLiteral(" Unexpected error: ") + result.error().text());
        co_return serviceError(result.error());
    }
    m_logger.info(operation + QStringLiteral(": ") + boolText(result.value().isSignedIn()));
    handleSignInResult(result.value());
    co_return result.value().isSignedIn();
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::amazonSignIn()
{
    co_return co_await webSignIn(IdentityProvider::Amazon, QStringLiteral("amazonSignIn"));
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::googleSignIn()
{
    co_return co_await webSignIn(IdentityProvider::Google, QStringLiteral("googleSignIn"));
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::appleSignIn()
{
    co_return co_await webSignIn(IdentityProvider::Apple, QStringLiteral("appleSignIn"));
}

void AuthenticationManager::handleSignInResult(const SignInResult &result)
{
    if (!result.isSignedIn())
        return;
    // Settings are written on the main thread only. There the flag is set at once, so a caller that
    // resumes after the sign-in already sees it.
    if (QThread::currentThread() == m_configuration.thread()) {
        m_configuration.setIsUserSignedIn(true);
        return;
    }
    QPointer<ConfigurationService> configuration(&m_configuration);
    QMetaObject::invokeMethod(
        &m_configuration,
        [configuration] {
            if (configuration)
                configuration->setIsUserSignedIn(true);
        },
        Qt::QueuedConnection);
}

QCoro::Task<ServiceResult<std::optional<QString>>> AuthenticationManager::resetPassword(QString email)
{
    QPointer self(this);
    const auto result = co_await m_client->resetPassword(email);
    if (!self)
        co_return ServiceError::offline();
    if (!result) {
        platform::console(QStringLiteral("resetPassword error ") + result.error().text());
        co_return serviceError(result.error());
    }
    const std::optional<CodeDeliveryDetails> &details = result.value();
    if (!details)
        co_return std::optional<QString>(email);
    // The destination is the service's masked form of the address.
    platform::console(QStringLiteral("Delivery details: ") + details->text());
    if (details->medium != CodeDeliveryDetails::Medium::Email)
        co_return std::optional<QString>();
    co_return std::optional<QString>(details->destination.isEmpty() ? email : details->destination);
}

QCoro::Task<ServiceResult<void>> AuthenticationManager::confirmResetPassword(QString code, QString email,
                                                                             QString newPassword)
{
    QPointer self(this);
    const auto status = co_await m_client->confirmResetPassword(std::move(email), std::move(newPassword), std::move(code));
    if (!self)
        co_return ServiceError::offline();
    if (status)
        co_return ServiceResult<void>::done();
    if (status.error().isService()) {
        platform::console(QStringLiteral("Reset password failed with error ") + status.error().text());
    } else {
        platform::console(QStringLiteral("Unexpected error: ") + status.error().text());
    }
    // Every error of the service's own is a refusal; no other is.
    co_return serviceError(status.error());
}

QCoro::Task<ServiceResult<bool>> AuthenticationManager::resendSignUpCode(QString email)
{
    QPointer self(this);
    const auto result = co_await m_client->resendSignUpCode(std::move(email));
    if (!self)
        co_return ServiceError::offline();
    if (!result) {
        platform::console(result.error().text());
        co_return serviceError(result.error());
    }
    co_return result.value().medium == CodeDeliveryDetails::Medium::Email;
}

bool AuthenticationManager::handleRedirect(const QUrl &url) { return m_client->handleRedirect(url); }

ServiceError AuthenticationManager::serviceError(const IdentityError &error)
{
    switch (error.kind) {
    case IdentityError::Kind::Service: return ServiceError::refused(error.httpStatus, error.name);
    case IdentityError::Kind::SignedOut: return ServiceError::signedOut(error.httpStatus);
    case IdentityError::Kind::Transport:
    case IdentityError::Kind::Storage:
    case IdentityError::Kind::Configuration: return ServiceError::offline();
    }
    return ServiceError::offline();
}

ServiceError AuthenticationManager::sessionError(const IdentityError &error)
{
    if (error.rejectsSession())
        return ServiceError::signedOut(error.httpStatus);
    return serviceError(error);
}

} // namespace sv
