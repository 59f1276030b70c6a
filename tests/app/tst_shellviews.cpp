// Qt Quick tests of the shell's views (route screens with their toolbars, the audio-device notice),
// on the offscreen platform with a hand-moved clock; each state is pictured in the build's
// screenshots folder.

#include "QuickTest.h"

#include "appcore/Router.h"
#include "platform/Installed.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)

class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // where the application's module lives
    }

private:
    // The router the screens' toolbars act on, as the root installs it.
    sv::Router m_router;
    sv::platform::InstallGuard<sv::Router> m_installedRouter{m_router};
};

QUICK_TEST_MAIN_WITH_SETUP(shellviews, Setup)

#include "tst_shellviews.moc"
