// Qt Quick tests of the design-system controls, on the offscreen platform with a hand-moved clock.

#include "ManualClock.h"

#include "platform/Clock.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)

// The clock the controls' timers run on, for the QML tests: `TestClock.advance(300)`.
class TestClock : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void advance(int ms) { clock.advance(ms); }
    // Sets the wall clock to today at the given local time.
    Q_INVOKABLE void setTime(int hour, int minute, int second = 0)
    {
        clock.setWallClock(QDateTime(QDate(2026, 1, 15), QTime(hour, minute, second)));
    }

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

QUICK_TEST_MAIN_WITH_SETUP(designsystem, Setup)

#include "tst_designsystem.moc"
