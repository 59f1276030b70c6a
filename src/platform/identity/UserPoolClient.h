#pragma once

// The user-pool service's public JSON protocol (POST, "application/x-amz-json-1.1", the operation in
// "X-Amz-Target"). A public client: no client secret, no request signing. Every operation is a
// coroutine that returns a result; nothing throws. Request and answer bodies are never logged.

#include "platform/identity/IdentityConfig.h"
#include "platform/identity/IdentityTypes.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>

#include <optional>

namespace sv::platform::identity {

// A challenge the service asked for instead of issuing tokens.
struct AuthChallenge {
    QString name; // "SMS_MFA", "NEW_PASSWORD_REQUIRED", ...
    QJsonObject parameters;
    QString session;
};

// The end of an authentication: tokens, or a further challenge.
struct AuthResponse {
    std::optional<TokenSet> tokens;
    AuthChallenge challenge;
};

class UserPoolClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kRevokeTimeoutMs = 10000;

    explicit UserPoolClient(IdentityConfig config, QObject *parent = nullptr);

    const IdentityConfig &config() const { return m_config; }
    // Empty when the configuration is usable; otherwise every operation fails with a configuration error.
    const QString &configurationProblem() const { return m_problem; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // USER_SRP_AUTH, then the PASSWORD_VERIFIER answer. The password stays in this process.
    QCoro::Task<Result<AuthResponse>> passwordAuth(QString username, QString password);
    // REFRESH_TOKEN_AUTH; the answer keeps the given refresh token when the service sends none.
    QCoro::Task<Result<TokenSet>> refresh(QString refreshToken);
    QCoro::Task<Status> revokeToken(QString refreshToken);
    // Absent details: the service reset the password without sending a code.
    QCoro::Task<Result<std::optional<CodeDeliveryDetails>>> forgotPassword(QString username);
    QCoro::Task<Status> confirmForgotPassword(QString username, QString code, QString newPassword);
    QCoro::Task<Result<CodeDeliveryDetails>> resendConfirmationCode(QString username);

    // One call of the protocol: the answer's JSON object, or the error. `operation` is the bare name.
    QCoro::Task<Result<QJsonObject>> call(QString operation, QJsonObject body, int timeoutMs = 0);

    static std::optional<TokenSet> parseAuthenticationResult(const QJsonObject &result);
    static CodeDeliveryDetails parseDeliveryDetails(const QJsonObject &details);

private:
    IdentityConfig m_config;
    QString m_problem;
    int m_timeoutMs = kDefaultTimeoutMs;
};

} // namespace sv::platform::identity
