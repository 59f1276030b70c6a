// The end-to-end harness itself: its private display, bus and stand-in answer, a window of another
// program is found, pictured and driven, and nothing it started outlives it; listening to the output
// counts from the music, not from a sound before it.

#include "E2eHarness.h"

#include <QFile>
#include <QImage>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace sv::e2e;

TEST(E2eHarness, ItsDisplayBusAndStandinAnswerAndEndWithIt)
{
    qint64 server = 0;
    {
        E2eHarness harness;
        ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
        EXPECT_NE(harness.x().display(), qEnvironmentVariable("DISPLAY"));

        const ToolResult screen = harness.xdotool({QStringLiteral("getdisplaygeometry")});
        EXPECT_EQ(screen.out.trimmed(), "1280 1024");

        const ToolResult bus = runTool(QStringLiteral("dbus-send"),
                                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                        QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus.GetId")},
                                       harness.toolEnvironment());
        EXPECT_TRUE(bus.ok()) << bus.err.constData();

        EXPECT_TRUE(harness.standin().analyticsEvents().isEmpty());
        EXPECT_EQ(harness.standin().analyticsBatches(), 0);

        // A window of another program: found by its process, measured, focused and pictured.
        ChildProcess logo;
        ASSERT_TRUE(logo.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("120x90+30+40")},
                               harness.toolEnvironment()));
        const auto window = harness.waitForWindowOfClass(QStringLiteral("xlogo"));
        ASSERT_TRUE(window);
        const auto geometry = harness.geometry(*window);
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->rect.size(), QSize(120, 90));
        ASSERT_TRUE(harness.focus(*window));
        EXPECT_EQ(harness.focusedWindow(), window);
        EXPECT_TRUE(harness.stackingOrder().contains(*window));

        const QString shot = harness.screenshot(*window, QStringLiteral("harness-xlogo"));
        ASSERT_FALSE(shot.isEmpty());
        EXPECT_EQ(QImage(shot).size(), QSize(120, 90));
        logo.stop(SIGTERM);

        server = harness.x().pid();
    }
    // The X server is gone with the harness. (Its display number may already serve another test's
    // server: tests run side by side.)
    ASSERT_GT(server, 0);
    EXPECT_EQ(::kill(pid_t(server), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(E2eHarness, ASecretServiceKeepsTheProgramOffItsMemoryOnlyStore)
{
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
    ASSERT_TRUE(harness.startSecretService());

    ChildProcess &app = harness.launch();
    const auto window = harness.waitForWindow(app.pid());
    ASSERT_TRUE(window) << app.errorOutput().constData();
    // The stored session is read (and found absent): the program leaves its spinner for the welcome
    // route with the keyring answering, never falling back to memory.
    ASSERT_TRUE(waitFor([&] {
        const QImage image(harness.screenshot(*window, QStringLiteral("harness-keyring")));
        int lit = 0; // bright pixels across the middle row band: more than the small spinner has
        for (int y = 380; y < 420 && !image.isNull(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 90 ? 1 : 0;
        return lit > 120;
    }, 20000)) << app.errorOutput().constData();
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(app.errorOutput().contains("No secret store is available")) << app.errorOutput().constData();
}

// The output file as the program's sink writes it (32-bit float stereo at 48 kHz), here at ten times
// real time: a loud sound that ends just before the mark, more than a second of silence, then steady
// music. What is counted is the music from its first second on; the sound before the mark is in no
// second, and no second is silent.
TEST(E2eHarness, ListeningCountsFromTheFirstSoundAfterTheMark)
{
    using namespace std::chrono_literals;
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
    QFile wav(harness.audioFile());
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    auto write = [&wav](double seconds, float level) {
        const std::vector<float> samples(std::size_t(seconds * 48000) * 2, level);
        wav.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)));
        wav.flush();
    };
    wav.write(QByteArray(44, '\0'));
    write(1.0, 0.5f);
    write(0.4, 0.0f);
    const qint64 mark = harness.audioBytes();

    std::thread sink([&write] {
        write(1.5, 0.0f);
        for (int i = 0; i < 600; ++i) {
            write(0.1, 0.1f);
            std::this_thread::sleep_for(10ms);
        }
    });
    const std::vector<double> seconds = harness.listen(30, 0.001, 10000, mark);
    sink.join();

    ASSERT_EQ(seconds.size(), 30u);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        EXPECT_GT(seconds[i], 0.001) << "second " << i;
        EXPECT_LE(seconds[i], 0.1 + 1e-6) << "second " << i;
    }
}
