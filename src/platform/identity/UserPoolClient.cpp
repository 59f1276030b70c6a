#include "platform/identity/UserPoolClient.h"

#include "platform/NetworkAccess.h"

#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/identity/Srp.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace sv::platform::identity {

namespace {

const Logger &logger()
{
    static const Logger log("UserPoolClient", "identity");
    return log;
}

const QByteArray kTargetPrefix = QByteArrayLiteral("AWSCognitoIdentityProviderService.");

IdentityError invalidAnswer(const QString &operation)
{
    return IdentityError::transport(QStringLiteral("InvalidResponse"),
                                    QStringLiteral("The identity service's answer to ") + operation +
                                        QStringLiteral(" has an unexpected shape."));
}

// "prefix#Name" or "Name:uri" -> "Name"
QString bareErrorName(QString name)
{
    const int hash = name.lastIndexOf(QLatin1Char('#'));
    if (hash >= 0)
        name = name.mid(hash + 1);
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.left(colon);
    return name.trimmed();
}

} // namespace

UserPoolClient::UserPoolClient(IdentityConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_problem(m_config.validate())
{
}

QCoro::Task<Result<QJsonObject>> UserPoolClient::call(QString operation, QJsonObject body, int timeoutMs)
{
    if (!m_problem.isEmpty())
        co_return IdentityError::configuration(m_problem);

    QNetworkRequest request(m_config.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amz-json-1.1"));
    request.setRawHeader("X-Amz-Target", kTargetPrefix + operation.toLatin1());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : m_timeoutMs);

    QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(networkAccess().post(request, payload),
                                                                      [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(reply.get()).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status == 0) {
        logger().warning(operation + QStringLiteral(" failed: ") + reply->errorString());
        co_return IdentityError::transport(QStringLiteral("NetworkError"), reply->errorString());
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (status != 200) {
        QString name;
        QString message;
        if (document.isObject()) {
            const QJsonObject o = document.object();
            name = o.value(QStringLiteral("__type")).toString();
            message = o.value(QStringLiteral("message")).toString(o.value(QStringLiteral("Message")).toString());
        }
        if (name.isEmpty())
            name = QString::fromLatin1(reply->rawHeader("x-amzn-ErrorType"));
        name = bareErrorName(name);
        logger().info(operation + QStringLiteral(" answered ") + QString::number(status) + QLatin1Char(' ') +
                      (name.isEmpty() ? QStringLiteral("(no error name)") : name));
        if (name.isEmpty())
            co_return IdentityError::transport(QStringLiteral("HttpError"),
                                               QStringLiteral("HTTP status ") + QString::number(status), status);
        co_return IdentityError::service(name, message, status);
    }
    if (!document.isObject()) {
        logger().warning(operation + QStringLiteral(" answered 200 without a JSON object"));
        co_return invalidAnswer(operation);
    }
    logger().debug(operation + QStringLiteral(" answered 200"));
    co_return document.object();
}

std::optional<TokenSet> UserPoolClient::parseAuthenticationResult(const QJsonObject &result)
{
    const QJsonValue id = result.value(QStringLiteral("IdToken"));
    const QJsonValue access = result.value(QStringLiteral("AccessToken"));
    const QJsonValue expiresIn = result.value(QStringLiteral("ExpiresIn"));
    if (!id.isString() || !access.isString() || !expiresIn.isDouble() || id.toString().isEmpty() ||
        access.toString().isEmpty())
        return std::nullopt;
    const auto expiresAt = tokenExpiry(expiresIn.toDouble(), Clock::instance().now().toUTC());
    if (!expiresAt)
        return std::nullopt;
    TokenSet tokens;
    tokens.idToken = id.toString();
    tokens.accessToken = access.toString();
    tokens.refreshToken = result.value(QStringLiteral("RefreshToken")).toString();
    tokens.expiresAt = *expiresAt;
    return tokens;
}

CodeDeliveryDetails UserPoolClient::parseDeliveryDetails(const QJsonObject &details)
{
    CodeDeliveryDetails out;
    const QString medium = details.value(QStringLiteral("DeliveryMedium")).toString();
    if (medium == QLatin1String("EMAIL"))
        out.medium = CodeDeliveryDetails::Medium::Email;
    else if (medium == QLatin1String("SMS"))
        out.medium = CodeDeliveryDetails::Medium::Sms;
    else if (medium == QLatin1String("PHONE"))
        out.medium = CodeDeliveryDetails::Medium::Phone;
    out.destination = details.value(QStringLiteral("Destination")).toString();
    out.attributeName = details.value(QStringLiteral("AttributeName")).toString();
    return out;
}

QCoro::Task<Result<AuthResponse>> UserPoolClient::passwordAuth(QString username, QString password)
{
    const auto srpSession = SrpSession::create();
    if (!srpSession)
        co_return IdentityError::transport(QStringLiteral("RandomUnavailable"), QStringLiteral("No random bytes."));

    const QString clientId = m_config.appClientId;
    QJsonObject start{
        {QStringLiteral("AuthFlow"), QStringLiteral("USER_SRP_AUTH")},
        {QStringLiteral("ClientId"), clientId},
        {QStringLiteral("AuthParameters"),
         QJsonObject{{QStringLiteral("USERNAME"), username},
                     {QStringLiteral("SRP_A"), QString::fromLatin1(srpSession->publicHex())}}},
    };
    auto started = co_await call(QStringLiteral("InitiateAuth"), start);
    if (!started)
        co_return started.error();
    const QJsonObject &first = started.value();

    AuthResponse response;
    if (first.value(QStringLiteral("AuthenticationResult")).isObject()) {
        response.tokens = parseAuthenticationResult(first.value(QStringLiteral("AuthenticationResult")).toObject());
        if (!response.tokens)
            co_return invalidAnswer(QStringLiteral("InitiateAuth"));
        co_return response;
    }
    const QString challengeName = first.value(QStringLiteral("ChallengeName")).toString();
    const QJsonObject parameters = first.value(QStringLiteral("ChallengeParameters")).toObject();
    if (challengeName != QLatin1String("PASSWORD_VERIFIER")) {
        if (challengeName.isEmpty())
            co_return invalidAnswer(QStringLiteral("InitiateAuth"));
        response.challenge = {challengeName, parameters, first.value(QStringLiteral("Session")).toString()};
        co_return response;
    }

    const QString userId = parameters.value(QStringLiteral("USER_ID_FOR_SRP")).toString();
    const QByteArray salt = parameters.value(QStringLiteral("SALT")).toString().toLatin1();
    const QByteArray publicB = parameters.value(QStringLiteral("SRP_B")).toString().toLatin1();
    const QString secretBlock = parameters.value(QStringLiteral("SECRET_BLOCK")).toString();
    if (userId.isEmpty() || salt.isEmpty() || publicB.isEmpty() || secretBlock.isEmpty())
        co_return invalidAnswer(QStringLiteral("InitiateAuth"));

    const QString when = srp::timestamp(Clock::instance().now());
    auto claim = srpSession->passwordClaim(m_config.poolName(), userId, password, salt, publicB,
                                           secretBlock.toLatin1(), when);
    if (!claim)
        co_return IdentityError::transport(QStringLiteral("InvalidServerValues"),
                                           QStringLiteral("The identity service's password-exchange values are unusable."));

    QJsonObject answer{
        {QStringLiteral("ChallengeName"), QStringLiteral("PASSWORD_VERIFIER")},
        {QStringLiteral("ClientId"), clientId},
        {QStringLiteral("ChallengeResponses"),
         QJsonObject{{QStringLiteral("USERNAME"), userId},
                     {QStringLiteral("PASSWORD_CLAIM_SECRET_BLOCK"), secretBlock},
                     {QStringLiteral("PASSWORD_CLAIM_SIGNATURE"), QString::fromLatin1(*claim)},
                     {QStringLiteral("TIMESTAMP"), when}}},
    };
    const QString session = first.value(QStringLiteral("Session")).toString();
    if (!session.isEmpty())
        answer.insert(QStringLiteral("Session"), session);

    auto answered = co_await call(QStringLiteral("RespondToAuthChallenge"), answer);
    if (!answered)
        co_return answered.error();
    const QJsonObject &second = answered.value();
    if (second.value(QStringLiteral("AuthenticationResult")).isObject()) {
        response.tokens = parseAuthenticationResult(second.value(QStringLiteral("AuthenticationResult")).toObject());
        if (!response.tokens || response.tokens->refreshToken.isEmpty())
            co_return invalidAnswer(QStringLiteral("RespondToAuthChallenge"));
        co_return response;
    }
    const QString next = second.value(QStringLiteral("ChallengeName")).toString();
    if (next.isEmpty())
        co_return invalidAnswer(QStringLiteral("RespondToAuthChallenge"));
    response.challenge = {next, second.value(QStringLiteral("ChallengeParameters")).toObject(),
                          second.value(QStringLiteral("Session")).toString()};
    co_return response;
}

QCoro::Task<Result<TokenSet>> UserPoolClient::refresh(QString refreshToken)
{
    QJsonObject body{
        {QStringLiteral("AuthFlow"), QStringLiteral("REFRESH_TOKEN_AUTH")},
        {QStringLiteral("ClientId"), m_config.appClientId},
        {QStringLiteral("AuthParameters"), QJsonObject{{QStringLiteral("REFRESH_TOKEN"), refreshToken}}},
    };
    auto answered = co_await call(QStringLiteral("InitiateAuth"), body);
    if (!answered)
        co_return answered.error();
    auto tokens = parseAuthenticationResult(answered.value().value(QStringLiteral("AuthenticationResult")).toObject());
    if (!tokens)
        co_return invalidAnswer(QStringLiteral("InitiateAuth"));
    if (tokens->refreshToken.isEmpty())
        tokens->refreshToken = refreshToken;
    co_return *tokens;
}

QCoro::Task<Status> UserPoolClient::revokeToken(QString refreshToken)
{
    QJsonObject body{{QStringLiteral("ClientId"), m_config.appClientId}, {QStringLiteral("Token"), refreshToken}};
    auto answered = co_await call(QStringLiteral("RevokeToken"), body, kRevokeTimeoutMs);
    if (!answered)
        co_return answered.error();
    co_return success();
}

QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> UserPoolClient::forgotPassword(QString username)
{
    QJsonObject body{{QStringLiteral("ClientId"), m_config.appClientId}, {QStringLiteral("Username"), username}};
    auto answered = co_await call(QStringLiteral("ForgotPassword"), body);
    if (!answered)
        co_return answered.error();
    const QJsonValue details = answered.value().value(QStringLiteral("CodeDeliveryDetails"));
    if (!details.isObject())
        co_return std::optional<CodeDeliveryDetails>{};
    co_return std::optional<CodeDeliveryDetails>{parseDeliveryDetails(details.toObject())};
}

QCoro::Task<Status> UserPoolClient::confirmForgotPassword(QString username, QString code, QString newPassword)
{
    QJsonObject body{
        {QStringLiteral("ClientId"), m_config.appClientId},
        {QStringLiteral("Username"), username},
        {QStringLiteral("ConfirmationCode"), code},
        {QStringLiteral("Password"), newPassword},
    };
    auto answered = co_await call(QStringLiteral("ConfirmForgotPassword"), body);
    if (!answered)
        co_return answered.error();
    co_return success();
}

QCoro::Task<Result<CodeDeliveryDetails>> UserPoolClient::resendConfirmationCode(QString username)
{
    QJsonObject body{{QStringLiteral("ClientId"), m_config.appClientId}, {QStringLiteral("Username"), username}};
    auto answered = co_await call(QStringLiteral("ResendConfirmationCode"), body);
    if (!answered)
        co_return answered.error();
    const QJsonValue details = answered.value().value(QStringLiteral("CodeDeliveryDetails"));
    if (!details.isObject())
        co_return invalidAnswer(QStringLiteral("ResendConfirmationCode"));
    co_return parseDeliveryDetails(details.toObject());
}

} // namespace sv::platform::identity
