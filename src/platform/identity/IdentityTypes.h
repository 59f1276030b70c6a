#pragma once

// Values the identity client hands to its callers: results that carry either a value or an error
// (the client never throws), the tokens of a session, code-delivery details and sign-in steps.

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace sv::platform::identity {

// An error of the identity client. Texts carry the service's error name and message only, never a
// request value, so they may be logged and reported.
struct IdentityError {
    enum class Kind {
        Service,       // the identity service answered with one of its errors (name as it sent it)
        Transport,     // no connection, TLS, time-out, or an answer of an unexpected shape
        Configuration, // the client's settings are unusable
        SignedOut,     // no stored session
        Storage,       // the secret store did not answer (not running, locked, refused, timed out)
    };

    Kind kind = Kind::Transport;
    QString name;    // "NotAuthorizedException", ...
    QString message; // the service's message or a short description
    int httpStatus = 0;

    static IdentityError service(QString name, QString message, int status)
    {
        return {Kind::Service, std::move(name), std::move(message), status};
    }
    static IdentityError transport(QString name, QString message, int status = 0)
    {
        return {Kind::Transport, std::move(name), std::move(message), status};
    }
    static IdentityError configuration(QString message)
    {
        return {Kind::Configuration, QStringLiteral("ConfigurationError"), std::move(message), 0};
    }
    static IdentityError signedOut()
    {
        return {Kind::SignedOut, QStringLiteral("SignedOut"), QStringLiteral("There is no signed-in session."), 0};
    }
    static IdentityError storageUnavailable(QString reason)
    {
        return {Kind::Storage, QStringLiteral("SecretStoreUnavailable"), std::move(reason), 0};
    }

    bool isService() const { return kind == Kind::Service; }
    bool is(const QString &serviceName) const { return kind == Kind::Service && name == serviceName; }
    // The service turned the session down (its refresh token is expired or revoked, the user is gone or
    // disabled) or there is none: signing in again is the only way on. Transport and server trouble is
    // not a rejection, and neither is a secret store that could not be read: the session may be there.
    bool rejectsSession() const
    {
        return kind == Kind::SignedOut || is(QStringLiteral("NotAuthorizedException")) ||
               is(QStringLiteral("UserNotFoundException"));
    }
    QString text() const { return message.isEmpty() ? name : name + QStringLiteral(": ") + message; }
};

template<typename T>
class Result {
public:
    // An empty result reads as an error (coroutine machinery needs a default).
    Result() : m_v(std::in_place_index<1>, IdentityError::transport(QStringLiteral("NoResult"), QString())) {}
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(IdentityError error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<0>(m_v); }
    T &value() { return std::get<0>(m_v); }
    const IdentityError &error() const { return std::get<1>(m_v); }

private:
    std::variant<T, IdentityError> m_v;
};

using Status = Result<std::monostate>;

// QCoro 0.8 moves from a non-const lvalue given to co_return. Members and shared values are
// returned through this copy.
template<typename T>
T copyOf(const T &value)
{
    return value;
}
inline Status success() { return Status(std::monostate{}); }

// The tokens of a user-pool session. The expiry is that of the ID and access tokens.
struct TokenSet {
    QString idToken;
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt; // UTC

    bool isEmpty() const { return idToken.isEmpty() && accessToken.isEmpty() && refreshToken.isEmpty(); }
    // Overwrites the token texts before dropping them (best effort: copies may live elsewhere).
    void wipe();
};

// The longest an ID or access token of the service lives.
inline constexpr qint64 kMaxTokenLifetimeSeconds = 24 * 60 * 60;

// When tokens that the service says live `expiresInSeconds` expire, counted from `now`. Absent for a
// lifetime that is not a positive finite number; a lifetime is taken as at least one second and at
// most kMaxTokenLifetimeSeconds, so a hostile or broken answer cannot give an expiry out of range.
std::optional<QDateTime> tokenExpiry(double expiresInSeconds, const QDateTime &now);

// Where a confirmation code went. The destination is the service's masked form ("l***@e***").
struct CodeDeliveryDetails {
    enum class Medium { Email, Phone, Sms, Unknown };
    Medium medium = Medium::Unknown;
    QString destination;
    QString attributeName;

    QString text() const;
};

// The next step a sign-in answers with.
enum class SignInStep {
    done,
    confirmSignUp,
    resetPassword,
    confirmSignInWithSMSMFACode,
    confirmSignInWithCustomChallenge,
    confirmSignInWithNewPassword,
    continueSignInWithTOTPSetup,
    continueSignInWithMFASelection,
    continueSignInWithMFASetupSelection,
    confirmSignInWithOTP,
    continueSignInWithFirstFactorSelection,
    confirmSignInWithPassword,
    confirmSignInWithTOTPCode,
    continueSignInWithEmailMFASetup,
};

struct SignInResult {
    SignInStep step = SignInStep::done;
    // What the step carries for its description: code-delivery details, additional information, the
    // allowed methods. Never a token or a password.
    QString detail;

    bool isSignedIn() const { return step == SignInStep::done; }
};

// The step's bare name ("confirmSignUp", "done", ...).
QString signInStepName(SignInStep step);
// The step's printable description, as the sign-in log lines show it.
QString signInStepDescription(const SignInResult &result);

} // namespace sv::platform::identity
