// The screens' navigation as the view models ask the router for it, ending in the stack each
// sequence must leave; the route table; and the secrets the routes refer to, which stay in C++ and go
// with the route that carries them. No QML engine: the router alone.

#include "VisibleToQml.h"
#include "TestSupport.h"

#include "appcore/Router.h"

#include <QFile>
#include <QMetaProperty>
#include <QUrl>

#include <gtest/gtest.h>

namespace sv {
namespace {

using K = Route::Kind;

// Bottom of the stack first. It reads paths(), where a request shows up once its turn has come, so
// callers settle before they compare.
QList<K> kinds(const Router &router)
{
    QList<K> list;
    for (const Route &r : router.paths())
        list << r.kind;
    return list;
}

// Spells the stack out for the failure messages, bottom first.
QString names(const Router &router)
{
    QStringList list;
    for (const Route &r : router.paths())
        list << r.name();
    return list.join(QStringLiteral(" > "));
}

// Route::make is given the kind alone, so an address found on the stack afterwards was put there
// by the requests under test.
QList<Route> routes(std::initializer_list<K> list)
{
    QList<Route> paths;
    for (K k : list)
        paths << Route::make(k);
    return paths;
}

// Each case gets a router of its own, lays the starting stack with setPaths, which takes effect at
// once, runs the requests, which are queued, and compares after settling.
TEST(RouteRequests, LeaveTheStackEachSequenceMustLeave)
{
    const QString address = QStringLiteral("ada@example.org");
    const struct {
        const char *what;
        // The kinds live as long as the table because the struct is an aggregate; with a
        // constructor that took the list, the array behind it would be gone before the loop read
        // it.
        std::initializer_list<K> before;
        std::function<void(Router &)> requests;
        QList<K> after;
    } cases[] = {
        {"back to the sign-in screen on the stack",
         {K::welcome, K::login, K::resetPassword, K::codeVerification, K::passwordChanged},
         [](Router &r) { r.backToLogin(); }, {K::welcome, K::login}},
        {"the sign-in screen where the last account creation stood",
         {K::welcome, K::signUp, K::signupVerification, K::signupVerified}, [](Router &r) { r.backToLogin(); },
         {K::welcome, K::login}},
        {"neither on the stack: the message gives way to the sign-in screen", {K::welcome, K::passwordChanged},
         [](Router &r) { r.backToLogin(); }, {K::welcome, K::login}},
        {"a refused code: the route under the new-password screen gives way to the code screen",
         {K::welcome, K::login, K::newPassword},
         [&](Router &r) {
             // Both requests are queued and run in this order: welcome, login, newPassword loses
             // its top, then login, now the top, is replaced by the code screen.
             r.pop();
             r.replaceLastOrPush(Route::codeVerification(address));
         },
         {K::welcome, K::codeVerification}},
        {"a refused code on a one-entry stack: the code screen is pushed", {K::newPassword},
         [&](Router &r) {
             // The pop empties the stack before the second request has its turn. A choice made
             // from the one entry still there now would replace nothing and leave the stack empty.
             r.pop();
             r.replaceLastOrPush(Route::codeVerification(address));
         },
         {K::codeVerification}},
        {"the account creation replaces the sign-in screen", {K::welcome, K::login},
         [](Router &r) { r.replaceLast(Route::make(K::signUp)); }, {K::welcome, K::signUp}},
        {"a completed sign-in leaves the player alone", {K::welcome, K::signUp, K::signupVerification},
         [](Router &r) { r.setRoot(Route::make(K::home)); }, {K::home}},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Router router;
        router.setPaths(routes(c.before));
        c.requests(router);
        test::settle();
        EXPECT_EQ(kinds(router), c.after) << names(router).toStdString();
        // The kinds say nothing about what a route carries, so the address is checked apart.
        // last() needs a stack that isn't empty, which holds for each expected list above.
        if (c.after.last() == K::codeVerification) {
            EXPECT_EQ(router.paths().last().email, address);
        }
    }
}

// Every destination has its screen, fading, toolbar and keys, and QML reads the same.
TEST(RouteRequests, TheTableCoversEveryDestination)
{
    const QString signIn = QStringLiteral("qrc:/qt-project.org/imports/Sonvale/SignIn/");
    const QString account = QStringLiteral("qrc:/qt-project.org/imports/Sonvale/Account/");
    const struct {
        K kind;
        QString screen;
        bool fades;
        const char *toolbar;
        const char *title;
    } rows[] = {
        {K::login, signIn + QStringLiteral("LoginScreen.qml"), true, "back", ""},
        {K::home, QStringLiteral("qrc:/qt-project.org/imports/Sonvale/Player/PlayerScreen.qml"), false, "none", ""},
        {K::welcome, signIn + QStringLiteral("WelcomeScreen.qml"), true, "emptyTitle", ""},
        {K::accountSettings, account + QStringLiteral("AccountSettingsScreen.qml"), false, "backAndTitle",
         "side_menu:account_settings:name"},
        {K::accountHelpAndSupport, account + QStringLiteral("AccountHelpAndSupportScreen.qml"), false, "backAndTitle",
         "side_menu:help_and_support:name"},
        {K::accountResetPasswordSuccess, account + QStringLiteral("AccountResetPasswordSuccessScreen.qml"), false, "none", ""},
        {K::newPassword, signIn + QStringLiteral("NewPasswordScreen.qml"), false, "back", ""},
        {K::signupVerified, signIn + QStringLiteral("SuccessMessageScreen.qml"), true, "none", ""},
        {K::onboarding, QStringLiteral("qrc:/qt-project.org/imports/Sonvale/Onboarding/OnboardingView.qml"), false, "none", ""},
    };
    for (const auto &row : rows) {
        const QVariantMap seen = Route::make(row.kind).toVariant();
        SCOPED_TRACE(seen.value(QStringLiteral("name")).toString().toStdString());
        EXPECT_EQ(seen.value(QStringLiteral("screen")).toString(), row.screen);
        EXPECT_EQ(seen.value(QStringLiteral("fades")).toBool(), row.fades);
        EXPECT_EQ(seen.value(QStringLiteral("toolbar")).toString(), QLatin1String(row.toolbar));
        EXPECT_EQ(seen.value(QStringLiteral("titleKey")).toString(), QLatin1String(row.title));
    }

    int fading = 0;
    // The cast relies on the kinds being numbered from 0 without gaps.
    for (int i = 0; i < Route::kKindCount; ++i) {
        const auto kind = static_cast<K>(i);
        // The round trip also shows that names are unique: if two kinds shared one, at least one
        // of them would come back as the other.
        EXPECT_EQ(Route::kindFromName(Route::kindName(kind)), kind);
        // A screen named is a file of its module.
        const QString screen = Route::screenUrl(kind);
        if (!screen.isEmpty()) {
            // QFile wants the resource form of the path: qrc:/qt-project.org/x has the path
            // /qt-project.org/x, which becomes :/qt-project.org/x.
            EXPECT_TRUE(QFile::exists(QUrl(screen).path().prepend(QLatin1Char(':')))) << screen.toStdString();
        }
        fading += Route::fades(kind);
        // Holds both ways: a title key without that toolbar fails as well as the toolbar without a
        // key. The emptyTitle toolbar of welcome counts as having none.
        EXPECT_EQ(Route::toolbar(kind) == Route::Toolbar::backAndTitle, !Route::titleKey(kind).isEmpty())
            << Route::kindName(kind).toStdString();
    }
    // Three of these are in the rows above (login, welcome, signupVerified); the total catches a
    // change among the kinds no row lists.
    EXPECT_EQ(fading, 8);
    EXPECT_FALSE(Route::kindFromName(QStringLiteral("nowhere")));
    EXPECT_EQ(Route::messageKey(K::passwordChanged), QStringLiteral("side_menu:account_settings:reset_password:password_changed"));
    EXPECT_EQ(Route::messageKey(K::signupVerified), QStringLiteral("side_menu:account_settings:account_verified:title"));
}

using sv::test::collectVisible;

// Walks the meta object, inherited properties included, so a property added to the router later is
// searched for secrets without a change here.
QStringList visibleToQml(const Router &router)
{
    QStringList texts;
    const QMetaObject *meta = router.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        collectVisible(meta->property(i).read(&router), texts);
    return texts;
}

// A secret is put in the router's store first, which hands back a handle; the route carries the
// handle, and the store drops the secret once that route is off the stack.
TEST(RouteRequests, SecretsStayInCppAndGoWithTheirRoute)
{
    const QString password = QStringLiteral("Fresh1Passw0rd");
    const QString code = QStringLiteral("729795");

    Router router;
    router.setPaths(routes({K::welcome, K::signUp}));
    const CredentialHandle held = router.credentials().hold(password);
    router.push(Route::signupVerification(QStringLiteral("new@example.org"), held));
    test::settle();
    // Stops here on failure, because the checks below take the last route to be the one with the
    // handle.
    ASSERT_EQ(kinds(router), (QList<K>{K::welcome, K::signUp, K::signupVerification}));

    // QML sees the route and its handle, never the password; C++ reads it through the handle.
    const QStringList visible = visibleToQml(router);
    // Finding the address proves that the search reaches the values inside the routes; without
    // this, an empty list would pass the password check below.
    EXPECT_TRUE(visible.contains(QStringLiteral("new@example.org")));
    // Looks for the password inside longer texts too, not just for a text equal to it.
    for (const QString &text : visible)
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
    EXPECT_FALSE(router.metaObject()->property(router.metaObject()->indexOfProperty("paths")).isWritable());
    EXPECT_EQ(router.paths().last().toVariant().value(QStringLiteral("credential")).toInt(), held);
    EXPECT_EQ(router.credentials().value(held), password);

    // Popped: the secret is gone.
    router.pop();
    test::settle();
    EXPECT_FALSE(router.credentials().contains(held));
    EXPECT_EQ(router.credentials().value(held), std::nullopt);
    EXPECT_EQ(router.credentials().size(), 0);

    // Every way a route leaves the stack drops its secret; a route kept where it stands keeps it.
    const struct {
        const char *what;
        std::function<void(Router &)> leave;
        bool kept;
    } exits[] = {
        {"set as root", [](Router &r) { r.setRoot(Route::make(K::home)); }, false},
        {"replaced", [](Router &r) { r.replaceLast(Route::make(K::login)); }, false},
        {"replaced or pushed", [](Router &r) { r.replaceLastOrPush(Route::codeVerification({})); }, false},
        {"cut off by popTo", [](Router &r) { r.popTo(Route::make(K::login)); }, false},
        {"emptied", [](Router &r) { r.popToRoot(); }, false},
        {"back to the sign-in screen", [](Router &r) { r.backToLogin(); }, false},
        {"pushed over", [](Router &r) { r.push(Route::make(K::passwordChanged)); }, true},
    };
    // One router serves the whole table. Each row starts from welcome, login, newPassword, with
    // the handle on the top route.
    for (const auto &exit : exits) {
        SCOPED_TRACE(exit.what);
        router.setPaths(routes({K::welcome, K::login}));
        const CredentialHandle handle = router.credentials().hold(code);
        router.push(Route::newPassword(handle, QStringLiteral("ada@example.org")));
        test::settle();
        // Without this, the rows that expect the secret to be gone would also pass if it had never
        // been held.
        ASSERT_EQ(router.credentials().value(handle), code);
        // For example, popTo(login) cuts the stack to welcome, login and the handle goes with
        // newPassword, while the push leaves newPassword third of four and its handle valid.
        exit.leave(router);
        test::settle();
        EXPECT_EQ(router.credentials().contains(handle), exit.kept) << names(router).toStdString();
        // Clears the secret that the pushed-over row kept, so nothing is carried into the next
        // row. The count is read without settling, as setPaths works at once.
        router.setPaths({});
        EXPECT_EQ(router.credentials().size(), 0);
    }

    // A route that never makes it onto the stack takes its secret with it.
    router.setPaths({});
    const CredentialHandle unplaced = router.credentials().hold(code);
    // The stack is empty, so there is nothing to replace and the route is dropped; that is known
    // once the queued request has run, hence the settling.
    router.replaceLast(Route::newPassword(unplaced, QString()));
    test::settle();
    EXPECT_FALSE(router.credentials().contains(unplaced));
    const CredentialHandle unfound = router.credentials().hold(code);
    // A popTo without a match queues nothing, so the secret must be gone when the call returns,
    // and no settling comes before the check.
    router.popTo(Route::newPassword(unfound, QString()));
    EXPECT_FALSE(router.credentials().contains(unfound));
    // A handle is never given out twice.
    EXPECT_NE(router.credentials().hold(code), unfound);
}

} // namespace
} // namespace sv
