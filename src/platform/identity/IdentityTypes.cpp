#include "platform/identity/IdentityTypes.h"

#include <algorithm>
#include <cmath>

namespace sv::platform::identity {

namespace {

void overwrite(QString &text)
{
    text.detach();
    text.fill(QLatin1Char('\0'));
    text.clear();
}

} // namespace

void TokenSet::wipe()
{
    overwrite(idToken);
    overwrite(accessToken);
    overwrite(refreshToken);
    expiresAt = {};
}

std::optional<QDateTime> tokenExpiry(double expiresInSeconds, const QDateTime &now)
{
    if (!std::isfinite(expiresInSeconds) || expiresInSeconds <= 0)
        return std::nullopt;
    // Compared as a double before any conversion: a value beyond the integer range never reaches one.
    const double bounded = std::clamp(expiresInSeconds, 1.0, double(kMaxTokenLifetimeSeconds));
    return now.addSecs(qint64(bounded));
}

QString CodeDeliveryDetails::text() const
{
    QString kind;
    switch (medium) {
    case Medium::Email:
        kind = QStringLiteral("email");
        break;
    case Medium::Phone:
        kind = QStringLiteral("phone");
        break;
    case Medium::Sms:
        kind = QStringLiteral("sms");
        break;
    case Medium::Unknown:
        kind = QStringLiteral("unknown");
        break;
    }
    QString line = QStringLiteral("CodeDeliveryDetails(destination: ") + kind + QLatin1Char('(') +
                   (destination.isEmpty() ? QStringLiteral("nil") : destination) + QStringLiteral(")");
    if (!attributeName.isEmpty())
        line += QStringLiteral(", attributeKey: ") + attributeName;
    return line + QLatin1Char(')');
}

QString signInStepName(SignInStep step)
{
    switch (step) {
    case SignInStep::done:
        return QStringLiteral("done");
    case SignInStep::confirmSignUp:
        return QStringLiteral("confirmSignUp");
    case SignInStep::resetPassword:
        return QStringLiteral("resetPassword");
    case SignInStep::confirmSignInWithSMSMFACode:
        return QStringLiteral("confirmSignInWithSMSMFACode");
    case SignInStep::confirmSignInWithCustomChallenge:
        return QStringLiteral("confirmSignInWithCustomChallenge");
    case SignInStep::confirmSignInWithNewPassword:
        return QStringLiteral("confirmSignInWithNewPassword");
    case SignInStep::continueSignInWithTOTPSetup:
        return QStringLiteral("continueSignInWithTOTPSetup");
    case SignInStep::continueSignInWithMFASelection:
        return QStringLiteral("continueSignInWithMFASelection");
    case SignInStep::continueSignInWithMFASetupSelection:
        return QStringLiteral("continueSignInWithMFASetupSelection");
    case SignInStep::confirmSignInWithOTP:
        return QStringLiteral("confirmSignInWithOTP");
    case SignInStep::continueSignInWithFirstFactorSelection:
        return QStringLiteral("continueSignInWithFirstFactorSelection");
    case SignInStep::confirmSignInWithPassword:
        return QStringLiteral("confirmSignInWithPassword");
    case SignInStep::confirmSignInWithTOTPCode:
        return QStringLiteral("confirmSignInWithTOTPCode");
    case SignInStep::continueSignInWithEmailMFASetup:
        return QStringLiteral("continueSignInWithEmailMFASetup");
    }
    return {};
}

QString signInStepDescription(const SignInResult &result)
{
    const QString name = signInStepName(result.step);
    switch (result.step) {
    case SignInStep::confirmSignInWithSMSMFACode:
    case SignInStep::confirmSignInWithCustomChallenge:
    case SignInStep::confirmSignInWithNewPassword:
    case SignInStep::continueSignInWithTOTPSetup:
    case SignInStep::continueSignInWithMFASelection:
    case SignInStep::resetPassword:
        return name + QStringLiteral(": ") + result.detail;
    case SignInStep::continueSignInWithMFASetupSelection:
    case SignInStep::confirmSignInWithOTP:
    case SignInStep::continueSignInWithFirstFactorSelection:
        return name + QLatin1Char(' ') + result.detail;
    case SignInStep::done:
    case SignInStep::confirmSignUp:
    case SignInStep::confirmSignInWithPassword:
    case SignInStep::confirmSignInWithTOTPCode:
    case SignInStep::continueSignInWithEmailMFASetup:
        return name;
    }
    return name;
}

} // namespace sv::platform::identity
