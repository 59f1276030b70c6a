// The real binary, signed in, on a private X server and a private session bus with a keyring, against
// the stand-in services, driven as a person would: the player screen appears and the music starts
// after the start-up actions (the WAV sink hears it), Space stops it and the media session says
// "Paused", Up and Down move the volume, and a sleep timer of 5 minutes counts down on the bar.
// Screenshots of the window go to the build's screenshots folder ("player-e2e-*.png").

#include "SignedInEndToEnd.h"

#include <QFile>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

class PlayerEndToEnd : public SignedInEndToEnd {
protected:
    double volume() { return harness.mediaPlayerProperty(QStringLiteral("Volume")).toDouble(); }

    QImage screenshot(qulonglong window, const QString &name)
    {
        const QString path = harness.screenshot(window, QStringLiteral("player-e2e-") + name);
        return path.isEmpty() ? QImage() : QImage(path);
    }
};

} // namespace

TEST_F(PlayerEndToEnd, ASignedInListenerHearsTheSoundscapeAndUsesTheKeys)
{
    // The stored session takes the listener to the player; the start-up actions start the music.
    ASSERT_TRUE(launchPlaying()) << appLog();
    ChildProcess &app = launchedApp();
    const auto window = launchedWindow();
    const qint64 before = harness.audioBytes();
    ASSERT_TRUE(waitFor([&] { return harness.audioBytes() > before + 48000 * 8 && harness.recentLoudness() > 0.01; }, 30000))
        << "rms " << harness.recentLoudness();
    EXPECT_FALSE(screenshot(*window, QStringLiteral("playing")).isNull());
    // The window draws with the software renderer here (OpenGL rasterises in software on this X
    // server), and the OpenGL driver that answered that question is not kept in the program.
    ASSERT_TRUE(app.waitForOutput("drawing with Qt Quick's software renderer", 10000)) << appLog();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("_dri.so")) << "an OpenGL driver stays mapped";
    EXPECT_FALSE(mapped.contains("libLLVM")) << "the software rasteriser's compiler stays mapped";

    // Space stops the music; the desktop's media session says so.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("space")));
    ASSERT_TRUE(waitFor([&] { return status() == QLatin1String("Paused"); }, 15000));
    ASSERT_TRUE(waitFor([&] { return harness.recentLoudness() < 0.001; }, 15000)) << "rms " << harness.recentLoudness();
    EXPECT_FALSE(screenshot(*window, QStringLiteral("stopped")).isNull());

    // Space again, then the volume keys.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("space")));
    ASSERT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); }, 15000));
    const double start = volume();
    ASSERT_TRUE(harness.key(*window, QStringLiteral("Down")));
    ASSERT_TRUE(waitFor([&] { return volume() < start - 0.01; }, 10000)) << volume();
    const double lowered = volume();
    ASSERT_TRUE(harness.key(*window, QStringLiteral("Up")));
    ASSERT_TRUE(waitFor([&] { return volume() > lowered + 0.01; }, 10000)) << volume();

    // T opens the sleep timer at 5 minutes; Start runs it and the bar counts down. The panel is told by
    // its large white time in the middle of the window, which the player screen never shows there (a
    // shade of grey would depend on the hour: the night's background is as dark as the panel's card).
    const QImage beforeTimer = screenshot(*window, QStringLiteral("before-timer"));
    ASSERT_FALSE(beforeTimer.isNull());
    const int background = qGray(beforeTimer.pixel(250, 300));
    const auto whiteInTime = [](const QImage &image) {
        int count = 0;
        for (int y = 365; y < 405; ++y)
            for (int x = 180; x < 320; ++x)
                count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(harness.key(*window, QStringLiteral("t")));
    QImage panel, previous;
    ASSERT_TRUE(waitFor([&] {
        previous = panel;
        panel = screenshot(*window, QStringLiteral("timer"));
        // The time is drawn, and the panel has stopped moving in.
        return !panel.isNull() && whiteInTime(panel) > 300 && panel == previous;
    }, 15000)) << "white pixels of the time: " << (panel.isNull() ? -1 : whiteInTime(panel));
    // Start sits at the bottom right of the 300 x 300 panel in the middle of the window.
    ASSERT_TRUE(harness.click(*window, 350, 518));
    auto counting = [&](const QImage &image) {
        // The timer icon takes the accent colour while a countdown runs.
        for (int y = 700; y < 745; ++y)
            for (int x = 385; x < 430; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > c.green() + 60 && c.red() > 120)
                    return true;
            }
        return false;
    };
    ASSERT_TRUE(waitFor([&] {
        const QImage image = screenshot(*window, QStringLiteral("timer-running"));
        return !image.isNull() && counting(image);
    }, 15000));
    ASSERT_TRUE(harness.key(*window, QStringLiteral("t"))); // T again closes the panel; the countdown stays on the bar
    ASSERT_TRUE(waitFor([&] {
        const QImage image = screenshot(*window, QStringLiteral("timer-countdown"));
        return !image.isNull() && std::abs(qGray(image.pixel(250, 300)) - background) <= 6 && counting(image);
    }, 15000));

    ASSERT_TRUE(app.stop(SIGTERM, 15000)) << appLog();
    EXPECT_FALSE(app.crashed()) << appLog();
    EXPECT_EQ(app.exitCode(), 0) << appLog();
}
