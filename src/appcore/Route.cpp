/*
 * Answers what is fixed about a navigation destination from one constant table and turns a route
 * into the map QML reads. The lookups index the table by the numeric value of the kind, so row
 * order matters and is checked at compile time. Names of kinds and toolbars come from Qt's
 * meta-object data, so they are spelled exactly like the enumerators.
 */
#include "appcore/Route.h"

#include <QMetaEnum>

#include <array>

namespace sv {

namespace {

using Kind = Route::Kind;
using Toolbar = Route::Toolbar;

// One row per destination, in the order of `Route::Kind`.
struct Destination {
    // Repeats the row's own index so the build can check the order; the lookups never read it.
    Kind kind;
    const char *screen; // empty: not built yet
    bool fades;
    Toolbar toolbar;
    // Filled in exactly the rows whose toolbar is backAndTitle, and empty in the others.
    const char *titleKey;
    // Filled only for passwordChanged and signupVerified, which share one screen file and differ
    // in this key alone.
    const char *messageKey;
};

// Adjacent string literals are joined at compile time, so the argument has to be a literal, not a
// variable.
#define SV_SIGNIN_SCREEN(file) "qrc:/qt-project.org/imports/Sonvale/SignIn/" file
#define SV_ACCOUNT_SCREEN(file) "qrc:/qt-project.org/imports/Sonvale/Account/" file

// The size is fixed by kKindCount, so a surplus row does not compile, and a forgotten one leaves a
// zeroed last row whose kind reads as login (0) where 17 is expected, which the order check
// rejects. The count is taken from onboarding, so that kind has to stay last in the enumeration.
constexpr std::array<Destination, Route::kKindCount> kDestinations = {{
    {Kind::login, SV_SIGNIN_SCREEN("LoginScreen.qml"), true, Toolbar::back, "", ""},
    {Kind::home, "qrc:/qt-project.org/imports/Sonvale/Player/PlayerScreen.qml", false, Toolbar::none, "", ""},
    {Kind::splash, "", false, Toolbar::none, "", ""},
    {Kind::welcome, SV_SIGNIN_SCREEN("WelcomeScreen.qml"), true, Toolbar::emptyTitle, "", ""},
    {Kind::account, SV_ACCOUNT_SCREEN("AccountScreen.qml"), false, Toolbar::back, "", ""},
    {Kind::accountSettings, SV_ACCOUNT_SCREEN("AccountSettingsScreen.qml"), false, Toolbar::backAndTitle, "side_menu:account_settings:name", ""},
    {Kind::accountResetPassword, SV_ACCOUNT_SCREEN("AccountResetPasswordScreen.qml"), false, Toolbar::backAndTitle, "side_menu:account_settings:reset_password:name", ""},
    {Kind::accountResetPasswordSuccess, SV_ACCOUNT_SCREEN("AccountResetPasswordSuccessScreen.qml"), false, Toolbar::none, "", ""},
    {Kind::accountDelete, SV_ACCOUNT_SCREEN("AccountDeleteScreen.qml"), false, Toolbar::backAndTitle, "side_menu:account_settings:delete_account:name", ""},
    {Kind::accountHelpAndSupport, SV_ACCOUNT_SCREEN("AccountHelpAndSupportScreen.qml"), false, Toolbar::backAndTitle, "side_menu:help_and_support:name", ""},
    {Kind::signUp, SV_SIGNIN_SCREEN("SignUpScreen.qml"), true, Toolbar::back, "", ""},
    {Kind::resetPassword, SV_SIGNIN_SCREEN("ResetPasswordScreen.qml"), true, Toolbar::back, "", ""},
    {Kind::newPassword, SV_SIGNIN_SCREEN("NewPasswordScreen.qml"), false, Toolbar::back, "", ""},
    {Kind::codeVerification, SV_SIGNIN_SCREEN("CodeVerificationScreen.qml"), true, Toolbar::back, "", ""},
    {Kind::passwordChanged, SV_SIGNIN_SCREEN("SuccessMessageScreen.qml"), true, Toolbar::none, "",
     "side_menu:account_settings:reset_password:password_changed"},
    {Kind::signupVerified, SV_SIGNIN_SCREEN("SuccessMessageScreen.qml"), true, Toolbar::none, "",
     "side_menu:account_settings:account_verified:title"},
    {Kind::signupVerification, SV_SIGNIN_SCREEN("SignUpVerificationScreen.qml"), true, Toolbar::back, "", ""},
    {Kind::onboarding, "qrc:/qt-project.org/imports/Sonvale/Onboarding/OnboardingView.qml", false, Toolbar::none, "", ""},
}};

#undef SV_SIGNIN_SCREEN
#undef SV_ACCOUNT_SCREEN

// Every destination has its row, in the enumeration's order: a route added without one fails the build.
constexpr bool everyDestinationInOrder()
{
    for (size_t i = 0; i < kDestinations.size(); ++i) {
        if (static_cast<size_t>(kDestinations[i].kind) != i)
            return false;
    }
    return true;
}
static_assert(everyDestinationInOrder(), "the route table needs one row per Route::Kind, in its order");

// A number outside the enumeration, forced in by a cast, makes at() throw rather than read past
// the table.
const Destination &destination(Kind kind) { return kDestinations.at(static_cast<size_t>(kind)); }

} // namespace

QString Route::kindName(Kind kind)
{
    // A value without an enumerator yields a null key, which becomes a null string.
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(static_cast<int>(kind)));
}

std::optional<Route::Kind> Route::kindFromName(const QString &name)
{
    bool ok = false;
    // The match is case-sensitive: "home" gives Kind::home, "Home" gives nothing. The flag
    // decides, not the returned number, which is -1 for an unknown name.
    const int value = QMetaEnum::fromType<Kind>().keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<Kind>(value);
}

QString Route::screenUrl(Kind kind) { return QString::fromLatin1(destination(kind).screen); }
bool Route::fades(Kind kind) { return destination(kind).fades; }
Route::Toolbar Route::toolbar(Kind kind) { return destination(kind).toolbar; }
QString Route::titleKey(Kind kind) { return QString::fromLatin1(destination(kind).titleKey); }
QString Route::messageKey(Kind kind) { return QString::fromLatin1(destination(kind).messageKey); }

QString Route::toolbarName(Toolbar toolbar)
{
    return QString::fromLatin1(QMetaEnum::fromType<Toolbar>().valueToKey(static_cast<int>(toolbar)));
}

QVariantMap Route::toVariant() const
{
    QVariantMap map{
        {QStringLiteral("name"), name()},
        {QStringLiteral("screen"), screenUrl(kind)},
        {QStringLiteral("fades"), fades(kind)},
        {QStringLiteral("toolbar"), toolbarName(toolbar(kind))},
        {QStringLiteral("titleKey"), titleKey(kind)},
        {QStringLiteral("messageKey"), messageKey(kind)},
    };
    // Other kinds add no entry at all, even when their email or credential field is set.
    switch (kind) {
    case Kind::resetPassword:
        // A missing address goes in as an invalid QVariant, so QML can tell "no address" from an
        // empty one; the kinds below flatten it to an empty string.
        map.insert(QStringLiteral("email"), email ? QVariant(*email) : QVariant());
        break;
    case Kind::codeVerification:
        map.insert(QStringLiteral("email"), email.value_or(QString()));
        break;
    case Kind::newPassword:
    case Kind::signupVerification:
        map.insert(QStringLiteral("email"), email.value_or(QString()));
        // Just the handle number crosses to QML; the secret is read in C++ from the credential
        // store.
        map.insert(QStringLiteral("credential"), credential);
        break;
    default:
        break;
    }
    return map;
}

} // namespace sv
