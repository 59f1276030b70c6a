// Qt Quick tests of the shell's views (route screens with their toolbars, the audio-device notice),
// on the offscreen platform with a hand-moved clock; each state is pictured in the build's
// screenshots folder.

#include "QuickTest.h"

#include "appcore/Route.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)

// The router's operations as the screens call them, recorded, and every destination as the router
// shows it to QML.
class FakeRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pops MEMBER pops NOTIFY changed)
    Q_PROPERTY(QVariantList paths MEMBER paths NOTIFY changed)
public:
    Q_INVOKABLE void pop()
    {
        ++pops;
        Q_EMIT changed();
    }
    Q_INVOKABLE QVariantList everyRoute() const
    {
        QVariantList list;
        for (int i = 0; i < sv::Route::kKindCount; ++i)
            list << sv::Route::make(static_cast<sv::Route::Kind>(i)).toVariant();
        return list;
    }
    int pops = 0;
    QVariantList paths;
Q_SIGNALS:
    void changed();
};

class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // where the application's module lives
        qmlRegisterSingletonInstance("Sonvale.Core", 1, 0, "Router", &m_router);
    }

private:
    FakeRouter m_router;
};

QUICK_TEST_MAIN_WITH_SETUP(shellviews, Setup)

#include "tst_shellviews.moc"
