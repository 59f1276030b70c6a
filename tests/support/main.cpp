// The main of every GoogleTest binary: a GUI application on the offscreen platform, so models, timers,
// networking and Qt Quick all have their event loop.

#include "TestSupport.h"

#include "platform/Logger.h"

#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace sv::test {
void noteMainThreadEvent(); // TestSupport.cpp: settle() watches the count
}

namespace {

// Counts the events the main thread delivers, so a test can tell when its queued work has run out.
class TestApplication final : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() == thread())
            sv::test::noteMainThreadEvent();
        return QGuiApplication::notify(receiver, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("SONVALE_LOG_PRIVATE", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    sv::platform::Logger::setShowPrivate(true);
    return RUN_ALL_TESTS();
}
