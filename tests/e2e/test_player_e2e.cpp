// The real binary, signed in, on a private X server and a private session bus with a keyring, against
// the stand-in services, driven as a person would: the player screen appears and the music starts
// after the start-up actions (the WAV sink hears it), Space stops it and the media session says
// "Paused", Up and Down move the volume, and a sleep timer of 5 minutes counts down on the bar.
// Screenshots of the window go to the build's screenshots folder ("player-e2e-*.png").

#include "SignedInDesktop.h"

#include <gtest/gtest.h>

using sv::e2e::waitFor;

namespace {

class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString problem = desktop.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    QImage screenshot(const QString &name)
    {
        return desktop.screenshot(QStringLiteral(SONVALE_SCREENSHOTS_DIR "/player-e2e-") + name + QStringLiteral(".png"));
    }

    sv::e2e::SignedInDesktop desktop;
};

} // namespace

TEST_F(PlayerEndToEnd, ASignedInListenerHearsTheSoundscapeAndUsesTheKeys)
{
    ASSERT_TRUE(desktop.launch(qEnvironmentVariable("SONVALE_BINARY")));
    // The stored session takes the listener to the player; the start-up actions start the music.
    ASSERT_TRUE(waitFor([&] { return desktop.appSaid("sonvale configuration completed"); }, 60000)) << desktop.app.output.toStdString();
    ASSERT_TRUE(waitFor([&] { return desktop.mpris("PlaybackStatus").toString() == QLatin1String("Playing"); }, 30000))
        << desktop.app.read().toStdString();
    const qint64 before = desktop.wavBytes();
    ASSERT_TRUE(waitFor([&] { return desktop.wavBytes() > before + 48000 * 8 && desktop.recentRms() > 0.01; }, 30000))
        << "rms " << desktop.recentRms();
    EXPECT_FALSE(screenshot(QStringLiteral("playing")).isNull());

    // Space stops the music; the desktop's media session says so.
    ASSERT_TRUE(desktop.key("space"));
    ASSERT_TRUE(waitFor([&] { return desktop.mpris("PlaybackStatus").toString() == QLatin1String("Paused"); }, 15000));
    ASSERT_TRUE(waitFor([&] { return desktop.recentRms() < 0.001; }, 15000)) << "rms " << desktop.recentRms();
    EXPECT_FALSE(screenshot(QStringLiteral("stopped")).isNull());

    // Space again, then the volume keys.
    ASSERT_TRUE(desktop.key("space"));
    ASSERT_TRUE(waitFor([&] { return desktop.mpris("PlaybackStatus").toString() == QLatin1String("Playing"); }, 15000));
    const double volume = desktop.mpris("Volume").toDouble();
    ASSERT_TRUE(desktop.key("Down"));
    ASSERT_TRUE(waitFor([&] { return desktop.mpris("Volume").toDouble() < volume - 0.01; }, 10000)) << desktop.mpris("Volume").toDouble();
    const double lowered = desktop.mpris("Volume").toDouble();
    ASSERT_TRUE(desktop.key("Up"));
    ASSERT_TRUE(waitFor([&] { return desktop.mpris("Volume").toDouble() > lowered + 0.01; }, 10000)) << desktop.mpris("Volume").toDouble();

    // T opens the sleep timer at 5 minutes; Start runs it and the bar counts down.
    ASSERT_TRUE(desktop.key("t"));
    QImage panel, previous;
    ASSERT_TRUE(waitFor([&] {
        previous = panel;
        panel = screenshot(QStringLiteral("timer"));
        // The panel's dark card fills the middle of the window, and it has stopped moving in.
        return !panel.isNull() && qGray(panel.pixel(250, 300)) < 45 && panel == previous;
    }, 15000));
    // Start sits at the bottom right of the 300 x 300 panel in the middle of the window.
    ASSERT_TRUE(desktop.click(350, 518));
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
        const QImage image = screenshot(QStringLiteral("timer-running"));
        return !image.isNull() && counting(image);
    }, 15000));
    ASSERT_TRUE(desktop.key("t")); // T again closes the panel; the countdown stays on the bar
    ASSERT_TRUE(waitFor([&] {
        const QImage image = screenshot(QStringLiteral("timer-countdown"));
        return !image.isNull() && qGray(image.pixel(250, 300)) > 45 && counting(image);
    }, 15000));

    desktop.app.process.terminate();
    EXPECT_TRUE(desktop.app.process.waitForFinished(15000));
}
