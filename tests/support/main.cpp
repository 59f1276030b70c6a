// The main of every GoogleTest binary: a GUI application on the offscreen platform, so models, timers,
// networking and Qt Quick all have their event loop.

#include "platform/Logger.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("SONVALE_LOG_PRIVATE", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    sv::platform::Logger::setShowPrivate(true);
    return RUN_ALL_TESTS();
}
