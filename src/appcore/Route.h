#pragma once

#include <QHashFunctions>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace sv {

// A destination of the main window's navigation stack, with the values some destinations need.
// Two routes are equal when they are the same destination; the values take no part, so the
// search for a destination finds it whatever it carries.
struct Route {
    enum class Kind {
        login,
        home,
        splash,
        welcome,
        account,
        accountSettings,
        accountResetPassword,
        accountResetPasswordSuccess,
        accountDelete,
        accountHelpAndSupport,
        signUp,
        resetPassword,
        newPassword,
        codeVerification,
        passwordChanged,
        signupVerified,
        signupVerification,
        onboarding,
    };
    static constexpr int kKindCount = static_cast<int>(Kind::onboarding) + 1;

    Kind kind = Kind::splash;
    std::optional<QString> email; // resetPassword (optional); newPassword, codeVerification, signupVerification
    QString code;                 // newPassword
    QString password;             // signupVerification

    static Route make(Kind kind) { return Route{kind, std::nullopt, {}, {}}; }
    static Route resetPassword(std::optional<QString> email) { return Route{Kind::resetPassword, std::move(email), {}, {}}; }
    static Route newPassword(QString code, QString email) { return Route{Kind::newPassword, std::move(email), std::move(code), {}}; }
    static Route codeVerification(QString email) { return Route{Kind::codeVerification, std::move(email), {}, {}}; }
    static Route signupVerification(QString email, QString password)
    {
        return Route{Kind::signupVerification, std::move(email), {}, std::move(password)};
    }

    // The destination's name as QML reads it ("login", "accountSettings", ...).
    QString name() const { return kindName(kind); }
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);

    // The route as QML reads it: "name" and the values it carries ("email", "code", "password").
    QVariantMap toVariant() const;
    // A route from QML: "name" must name a destination; values it does not carry are ignored.
    static std::optional<Route> fromVariant(const QVariantMap &map);

    friend bool operator==(const Route &a, const Route &b) { return a.kind == b.kind; }
    friend bool operator!=(const Route &a, const Route &b) { return a.kind != b.kind; }
};

inline size_t qHash(const Route &route, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(route.kind), seed);
}

} // namespace sv
