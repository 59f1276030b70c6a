#pragma once

// What every Qt Quick test program shares: the hand-moved clock the controls' timers run on and the
// folder pictures of the screens go to, reached from QML as the singleton `TestSupport` of
// "Sonvale.Test" (`TestSupport.advance(300)`, `TestSupport.screenshotDir`), and the test case every
// tst_*.qml file builds on, `SonvaleTestCase` (tests/support/qml/SonvaleTestCase.qml).

#include "ManualClock.h"

#include <QObject>
#include <QString>

class QQmlEngine;

namespace sv::test {

class QuickTestSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString screenshotDir READ screenshotDir CONSTANT)

public:
    Q_INVOKABLE void advance(int ms) { clock.advance(ms); }
    // Sets the wall clock to a fixed day at the given local time.
    Q_INVOKABLE void setTime(int hour, int minute, int second = 0);
    // Empty when the run keeps no pictures.
    QString screenshotDir() const;

    ManualClock clock;
};

// The setup object of QUICK_TEST_MAIN_WITH_SETUP: the clock is the process's clock for the run and
// `TestSupport` is registered. A test program with more to set up derives from it and calls these
// from its own slots of the same names.
class QuickTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);
    void cleanupTestCase();

protected:
    QuickTestSupport m_support;
};

} // namespace sv::test
