#include "appcore/Route.h"

#include <array>

namespace sv {

namespace {
constexpr std::array<const char *, Route::kKindCount> kNames = {
    "login", "home", "splash", "welcome", "account", "accountSettings", "accountResetPassword",
    "accountResetPasswordSuccess", "accountDelete", "accountHelpAndSupport", "signUp", "resetPassword",
    "newPassword", "codeVerification", "passwordChanged", "signupVerified", "signupVerification", "onboarding",
};
} // namespace

QString Route::kindName(Kind kind)
{
    return QString::fromLatin1(kNames.at(static_cast<size_t>(kind)));
}

std::optional<Route::Kind> Route::kindFromName(const QString &name)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<Kind>(i);
    }
    return std::nullopt;
}

QVariantMap Route::toVariant() const
{
    QVariantMap map{{QStringLiteral("name"), name()}};
    switch (kind) {
    case Kind::resetPassword:
        map.insert(QStringLiteral("email"), email ? QVariant(*email) : QVariant());
        break;
    case Kind::newPassword:
        map.insert(QStringLiteral("code"), code);
        map.insert(QStringLiteral("email"), email.value_or(QString()));
        break;
    case Kind::codeVerification:
        map.insert(QStringLiteral("email"), email.value_or(QString()));
        break;
    case Kind::signupVerification:
        map.insert(QStringLiteral("email"), email.value_or(QString()));
        map.insert(QStringLiteral("password"), password);
        break;
    default:
        break;
    }
    return map;
}

std::optional<Route> Route::fromVariant(const QVariantMap &map)
{
    const auto kind = kindFromName(map.value(QStringLiteral("name")).toString());
    if (!kind)
        return std::nullopt;
    const QVariant email = map.value(QStringLiteral("email"));
    const QString text = email.toString();
    switch (*kind) {
    case Kind::resetPassword:
        return resetPassword(email.isValid() && !email.isNull() ? std::optional<QString>(text) : std::nullopt);
    case Kind::newPassword:
        return newPassword(map.value(QStringLiteral("code")).toString(), text);
    case Kind::codeVerification:
        return codeVerification(text);
    case Kind::signupVerification:
        return signupVerification(text, map.value(QStringLiteral("password")).toString());
    default:
        return make(*kind);
    }
}

} // namespace sv
