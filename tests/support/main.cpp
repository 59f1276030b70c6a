// The main of every GoogleTest binary: a GUI application on the offscreen platform, so models, timers,
// networking and Qt Quick all have their event loop.

#include "TestSupport.h"

#include "platform/Logger.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace sv::test {
void noteMainThreadEvent(); // TestSupport.cpp: settle() watches the count
}

namespace {

// Counts the events delivered to the main thread's objects, so a test can tell when its queued work has
// run out. A filter on the application rather than an override of notify(): other threads (Qt's own
// among them) still deliver events while the application object is being destroyed at exit, and an
// override would then be called on an object that is no longer one.
class MainThreadEventCounter final : public QObject {
public:
    bool eventFilter(QObject *, QEvent *) override
    {
        sv::test::noteMainThreadEvent();
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("SONVALE_LOG_PRIVATE", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    MainThreadEventCounter counter; // application filters see only the main thread's objects
    app.installEventFilter(&counter);
    sv::platform::Logger::setShowPrivate(true);
    return RUN_ALL_TESTS();
}
