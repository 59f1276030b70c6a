// Qt Quick tests of the shell's views (route screens with their toolbars, the audio-device notice),
// on the offscreen platform with a hand-moved clock; each state is pictured in the build's
// screenshots folder.

#include "QuickTest.h"

#include "appcore/Route.h"
#include "appcore/Router.h"
#include "platform/Installed.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PanelsPlugin)

// What the tests ask of the router beside what the screens use: every destination as the router shows it
// to QML, and a stack set up by route names.
class RouterProbe : public QObject {
    Q_OBJECT
public:
    explicit RouterProbe(sv::Router &router) : m_router(router) {}
    Q_INVOKABLE QVariantList everyRoute() const
    {
        QVariantList list;
        for (int i = 0; i < sv::Route::kKindCount; ++i)
            list << sv::Route::make(static_cast<sv::Route::Kind>(i)).toVariant();
        return list;
    }
    Q_INVOKABLE void setStack(const QStringList &names)
    {
        for (int i = 0; i < names.size(); ++i) {
            const auto kind = sv::Route::kindFromName(names[i]);
            if (!kind)
                continue;
            if (i == 0)
                m_router.setRoot(sv::Route::make(*kind));
            else
                m_router.push(sv::Route::make(*kind));
        }
    }

private:
    sv::Router &m_router;
};

class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // where the application's module lives
        qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "RouterProbe", &m_probe);
    }

private:
    // The router the screens' toolbars act on, as the root installs it.
    sv::Router m_router;
    sv::platform::InstallGuard<sv::Router> m_installedRouter{m_router};
    RouterProbe m_probe{m_router};
};

QUICK_TEST_MAIN_WITH_SETUP(shellviews, Setup)

#include "tst_shellviews.moc"
