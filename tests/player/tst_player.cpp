// Qt Quick tests of the player screen's controls, against a stand-in model, on the offscreen
// platform with a hand-moved clock.

#include "ManualClock.h"

#include "platform/Clock.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)

// The clock the controls' timers run on, for the QML tests: `TestClock.advance(300)`.
class TestClock : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void advance(int ms) { clock.advance(ms); }

    sv::test::ManualClock clock;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { sv::platform::Clock::setInstance(&m_clock.clock); }
    void qmlEngineAvailable(QQmlEngine *) { qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "TestClock", &m_clock); }
    void cleanupTestCase() { sv::platform::Clock::setInstance(nullptr); }

private:
    TestClock m_clock;
};

QUICK_TEST_MAIN_WITH_SETUP(player, Setup)

#include "tst_player.moc"
