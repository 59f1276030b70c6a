// The screens' navigation requests as the window carries them out on the router, ending in the stack
// each request sequence must leave.

#include "TestSupport.h"

#include "appcore/Router.h"
#include "platform/Installed.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)

namespace sv {
namespace {

QVariantMap route(const QString &name) { return {{QStringLiteral("name"), name}}; }

QStringList names(const Router &router)
{
    QStringList list;
    for (const Route &r : router.paths())
        list << r.name();
    return list;
}

QStringList words(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(RouteRequests, LeaveTheStackEachSequenceMustLeave)
{
    // Requests are "operation name"; those naming the code screen carry an address.
    const struct {
        const char *what;
        const char *before;
        std::initializer_list<const char *> requests;
        const char *after;
    } cases[] = {
        {"back to the sign-in screen on the stack", "welcome login resetPassword codeVerification passwordChanged",
         {"backToLogin login"}, "welcome login"},
        {"the sign-in screen where the last account creation stood", "welcome signUp signupVerification signupVerified",
         {"backToLogin login"}, "welcome login"},
        {"neither on the stack: the message gives way to the sign-in screen", "welcome passwordChanged",
         {"backToLogin login"}, "welcome login"},
        {"a refused code: the route under the new-password screen gives way to the code screen",
         "welcome login newPassword", {"pop -", "replaceLastOrPush codeVerification"}, "welcome codeVerification"},
        {"a refused code on a one-entry stack: the code screen is pushed", "newPassword",
         {"pop -", "replaceLastOrPush codeVerification"}, "codeVerification"},
        {"the account creation replaces the sign-in screen", "welcome login", {"replaceLast signUp"}, "welcome signUp"},
        {"a completed sign-in leaves the player alone", "welcome signUp signupVerification", {"setRoot home"}, "home"},
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Router router;
        platform::InstallGuard<Router> installed(router);
        QVariantList paths;
        for (const QString &name : words(c.before))
            paths << route(name);
        router.setPathsVariant(paths);

        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Sonvale/App/qml/RouteRequests.qml")));
        std::unique_ptr<QObject> requests(component.create());
        ASSERT_TRUE(requests) << component.errorString().toStdString();
        for (const char *request : c.requests) {
            const QStringList parts = words(request);
            QVariantMap arguments;
            if (parts[1] == QLatin1String("codeVerification"))
                arguments.insert(QStringLiteral("email"), QStringLiteral("ada@example.org"));
            QMetaObject::invokeMethod(requests.get(), "navigate", Q_ARG(QVariant, parts[0]), Q_ARG(QVariant, parts[1]),
                                      Q_ARG(QVariant, arguments));
        }
        const QStringList after = words(c.after);
        EXPECT_TRUE(test::waitUntil([&] { return names(router) == after; }, 2000))
            << names(router).join(QStringLiteral(" > ")).toStdString();
        if (after.last() == QLatin1String("codeVerification")) {
            EXPECT_EQ(router.paths().last().email, QStringLiteral("ada@example.org"));
        }
    }
}

} // namespace
} // namespace sv
