#pragma once

#include "appcore/CredentialStore.h"

#include <QHashFunctions>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace sv {

// A destination of the main window's navigation stack, with the values some destinations need.
// Two routes are equal when they are the same destination; the values take no part, so the
// search for a destination finds it whatever it carries. A password or a code never sits in a
// route: the route carries the handle of a secret the router's credential store holds.
struct Route {
    Q_GADGET

public:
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
    Q_ENUM(Kind)
    static constexpr int kKindCount = static_cast<int>(Kind::onboarding) + 1;

    // What the route's screen shows above it: the back button, the back button and a title, an
    // empty title, or nothing.
    enum class Toolbar { none, back, backAndTitle, emptyTitle };
    Q_ENUM(Toolbar)

    Kind kind = Kind::splash;
    std::optional<QString> email;      // resetPassword (optional); newPassword, codeVerification, signupVerification
    CredentialHandle credential = 0;   // newPassword: the reset code; signupVerification: the password

    static Route make(Kind kind) { return Route{kind, std::nullopt, 0}; }
    static Route resetPassword(std::optional<QString> email) { return Route{Kind::resetPassword, std::move(email), 0}; }
    static Route newPassword(CredentialHandle code, QString email)
    {
        return Route{Kind::newPassword, std::move(email), code};
    }
    static Route codeVerification(QString email) { return Route{Kind::codeVerification, std::move(email), 0}; }
    static Route signupVerification(QString email, CredentialHandle password)
    {
        return Route{Kind::signupVerification, std::move(email), password};
    }

    // The destination's name as the log and QML read it ("login", "accountSettings", ...).
    QString name() const { return kindName(kind); }
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);

    // The route table: the destination's screen (a QML file; empty while it is not built), whether it
    // fades in and out, its toolbar, the localisation key of its toolbar title and, for the
    // full-window success message, that of its message.
    static QString screenUrl(Kind kind);
    static bool fades(Kind kind);
    static Toolbar toolbar(Kind kind);
    static QString toolbarName(Toolbar toolbar);
    static QString titleKey(Kind kind);
    static QString messageKey(Kind kind);

    // The route as QML reads it: "name", "screen", "fades", "toolbar" ("none", "back",
    // "backAndTitle" or "emptyTitle"), "titleKey", "messageKey", and the values it carries: "email",
    // and "credential", the handle of its secret.
    QVariantMap toVariant() const;

    friend bool operator==(const Route &a, const Route &b) { return a.kind == b.kind; }
    friend bool operator!=(const Route &a, const Route &b) { return a.kind != b.kind; }
};

inline size_t qHash(const Route &route, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(route.kind), seed);
}

} // namespace sv

Q_DECLARE_METATYPE(sv::Route)
