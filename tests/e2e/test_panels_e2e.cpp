// The real binary, signed in, on a private X server and session bus against the stand-in, driven as a
// person would: L opens the layer panel, where a click on a grid tile's "+" adds a layer (the WAV sink
// grows louder) and the row's remove button takes it out again (the sound falls back within the
// fade); M opens the mixer, where a drag on the soundscape slider lowers the sound and the settings
// push reaches the stand-in 2 s later and the settings file; the pulse button opens the pulse panel,
// whose arrows and stop button act on the beat. However the layer panel is closed, the settings go
// out. Screenshots: the build's screenshots folder, "panel-*.png".

#include "SignedInEndToEnd.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

class PanelsEndToEnd : public SignedInEndToEnd {
protected:
    // A still picture: two grabs in a row that are equal (the panels have stopped moving).
    QImage still(qulonglong window, const QString &name)
    {
        QImage last, image;
        waitFor([&] {
            last = image;
            image = QImage(harness.screenshot(window, QStringLiteral("panel-") + name));
            return !image.isNull() && image == last;
        }, 15000);
        return image;
    }

    // The mean loudness over `seconds` of the program's output from now on.
    double loudness(int seconds)
    {
        const auto rms = harness.listen(seconds, 0.0, seconds * 1000 + 20000);
        double sum = 0;
        for (const double v : rms)
            sum += v;
        return rms.empty() ? 0 : sum / double(rms.size());
    }

    QList<QJsonObject> updates()
    {
        QList<QJsonObject> bodies;
        const QJsonDocument journal = QJsonDocument::fromJson(harness.standin().get(QStringLiteral("/__standin/journal")));
        for (const auto &entry : journal.array()) {
            const QJsonObject request = entry.toObject();
            if (request.value(QStringLiteral("path")).toString() == QLatin1String("/user/update"))
                bodies.append(QJsonDocument::fromJson(request.value(QStringLiteral("body")).toString().toUtf8())
                                  .object()
                                  .value(QStringLiteral("user_update"))
                                  .toObject());
        }
        return bodies;
    }
};

// Where the controls are in the 500 x 800 window (the layer panel is 470 x 780 in its middle, the mixer
// 300 x 300 in its middle, the pulse panel 300 x 300 at the bottom left).
constexpr int kMixerSliderLeft = 171;
constexpr int kSoundscapeSliderY = 331;
constexpr int kWeatherSliderY = 0;
constexpr int kAddX = 263, kAddY = 357;
constexpr int kThirdTileX = 398, kTileY = 360;
constexpr int kPopupCancelY = 478;
constexpr int kDetailX = 152, kDetailY = 320;
constexpr int kBackY = 38;
constexpr int kSecondRowY = 270, kRowRemoveX = 57;
constexpr int kPulseButtonX = 92, kBarY = 730;
constexpr int kPulseNextX = 135, kPulseArrowY = 627;
constexpr int kPulseStopX = 97, kPulseStopY = 670;

} // namespace

TEST_F(PanelsEndToEnd, TheListenerShapesTheSoundInTheThreePanels)
{
    ASSERT_TRUE(launchPlaying()) << appLog();
    ChildProcess &app = launchedApp();
    const auto window = launchedWindow();
    ASSERT_TRUE(waitFor([&] { return harness.recentLoudness() > 0.01; }, 30000));
    // Whatever happens below, the panels' QML reports no error.
    struct QmlClean {
        ChildProcess &app;
        ~QmlClean()
        {
            const QByteArray all = app.output() + app.errorOutput();
            for (const QByteArray &line : all.split('\n'))
                EXPECT_FALSE(line.contains("Sonvale/Panels/") || line.contains("PlayerPanelMount")) << line.toStdString();
        }
    } qmlClean{app};

    // M: the mixer. A click at the far left of the soundscape slider silences the soundscape, so the
    // layer is heard alone; the push reaches the stand-in 2 s after the last move.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("m")));
    ASSERT_FALSE(still(*window, QStringLiteral("mixer")).isNull());
    const qsizetype pushesBefore = updates().size();
    ASSERT_TRUE(harness.click(*window, kMixerSliderLeft, kSoundscapeSliderY));
    if (kWeatherSliderY > 0) {
        ASSERT_TRUE(harness.click(*window, kMixerSliderLeft, kWeatherSliderY));
    }
    ASSERT_TRUE(waitFor([&] { return updates().size() > pushesBefore; }, 15000)) << appLog();
    const QJsonObject pushed = updates().last();
    EXPECT_LT(pushed.value(QStringLiteral("last_main_vol")).toDouble(), 0.05);
    EXPECT_EQ(pushed.value(QStringLiteral("user_layer_sonvale")).toInt(), 101);
    EXPECT_FALSE(still(*window, QStringLiteral("mixer-moved")).isNull());
    ASSERT_TRUE(harness.key(*window, QStringLiteral("m")));
    const double layerAlone = loudness(3);
    QSettings stored(harness.homePath() + QStringLiteral("/config/sonvale/sonvale-defaults.conf"), QSettings::IniFormat);
    EXPECT_LT(stored.value(QStringLiteral("trackVolume")).toDouble(), 0.05);

    // L: the layer panel on the first layer's category. "+" on the second tile adds its layer: louder.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("l")));
    ASSERT_TRUE(app.waitForOutput("PlayerLayerView init", 15000)) << appLog();
    ASSERT_FALSE(still(*window, QStringLiteral("layers")).isNull());
    ASSERT_TRUE(harness.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*window),
                                 QString::number(kAddX), QString::number(kAddY)}).ok());
    ASSERT_FALSE(still(*window, QStringLiteral("layers-hover")).isNull());
    ASSERT_TRUE(harness.click(*window, kAddX, kAddY));
    ASSERT_TRUE(waitFor([&] { return loudness(2) > layerAlone * 1.25; }, 30000)) << "alone " << layerAlone;
    ASSERT_FALSE(still(*window, QStringLiteral("layers-two")).isNull());

    // With two layers a tile click asks first; cancel keeps both.
    ASSERT_TRUE(harness.click(*window, kThirdTileX, kTileY));
    ASSERT_FALSE(still(*window, QStringLiteral("change-layer")).isNull());
    ASSERT_TRUE(harness.click(*window, 250, kPopupCancelY));
    ASSERT_FALSE(still(*window, QStringLiteral("change-layer-cancelled")).isNull());
    // The detail page of a tile, and back.
    ASSERT_TRUE(harness.click(*window, kDetailX, kDetailY));
    ASSERT_FALSE(still(*window, QStringLiteral("layer-detail")).isNull());
    ASSERT_TRUE(harness.click(*window, 60, kBackY));
    ASSERT_FALSE(still(*window, QStringLiteral("layers-back")).isNull());

    // The second row's remove button: the added layer fades out within its second.
    const double both = loudness(2);
    ASSERT_TRUE(harness.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*window),
                                 QString::number(250), QString::number(kSecondRowY)}).ok());
    ASSERT_TRUE(harness.click(*window, kRowRemoveX, kSecondRowY));
    // Measured over two seconds each: the pads swell and fall within a chord.
    ASSERT_TRUE(waitFor([&] { return loudness(2) < (layerAlone + both) / 2; }, 15000))
        << "alone " << layerAlone << ", both " << both;
    ASSERT_FALSE(still(*window, QStringLiteral("layers-removed")).isNull());
    ASSERT_TRUE(harness.key(*window, QStringLiteral("l")));
    ASSERT_TRUE(waitFor([&] {
        QSettings s(harness.homePath() + QStringLiteral("/config/sonvale/sonvale-defaults.conf"), QSettings::IniFormat);
        return s.value(QStringLiteral("selectedLayers")).toString() == QLatin1String("[101]");
    }, 10000));

    // The pulse button: the pulse panel at the bottom left; the next arrow moves to "B"; stop closes it.
    ASSERT_FALSE(still(*window, QStringLiteral("layers-closed")).isNull());
    ASSERT_TRUE(harness.click(*window, kPulseButtonX, kBarY));
    const QImage pulseA = still(*window, QStringLiteral("pulse"));
    ASSERT_FALSE(pulseA.isNull());
    ASSERT_TRUE(app.waitForOutput("Pulse started", 15000)) << appLog();
    ASSERT_TRUE(harness.click(*window, kPulseNextX, kPulseArrowY));
    // The preset tile now reads "B".
    const QRect tile(kPulseNextX - 60, kPulseArrowY - 22, 44, 44);
    ASSERT_TRUE(waitFor([&] {
        const QImage next = still(*window, QStringLiteral("pulse-next"));
        return !next.isNull() && next.copy(tile) != pulseA.copy(tile);
    }, 15000));
    ASSERT_TRUE(harness.click(*window, kPulseStopX, kPulseStopY));
    ASSERT_TRUE(app.waitForOutput("Pulse stopped", 15000)) << appLog();

    ASSERT_TRUE(app.stop(SIGTERM, 15000)) << appLog();
    EXPECT_FALSE(app.crashed()) << appLog();
    EXPECT_EQ(app.exitCode(), 0) << appLog();
}

// The volumes set in the layer panel reach the backend however the panel is closed: by L, the key
// that opened it, by Escape, and by a click beside it on the dimmed player.
TEST_F(PanelsEndToEnd, EveryWayTheLayerPanelClosesSendsTheSettings)
{
    ASSERT_TRUE(launchPlaying()) << appLog();
    ChildProcess &app = launchedApp();
    const auto window = launchedWindow();
    ASSERT_TRUE(harness.key(*window, QStringLiteral("l")));
    ASSERT_TRUE(app.waitForOutput("PlayerLayerView init", 15000)) << appLog();
    ASSERT_FALSE(still(*window, QStringLiteral("layers-by-key")).isNull());

    const struct {
        const char *way;
        std::function<bool()> close;
    } ways[] = {
        {"L", [&] { return harness.key(*window, QStringLiteral("l")); }},
        {"Escape", [&] { return harness.key(*window, QStringLiteral("Escape")); }},
        {"the backdrop", [&] { return harness.click(*window, 5, 400); }},
    };
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        const qsizetype before = updates().size();
        ASSERT_TRUE(close());
        ASSERT_TRUE(waitFor([&] { return updates().size() > before; }, 15000)) << appLog();
        EXPECT_EQ(updates().last().value(QStringLiteral("user_layer_sonvale")).toInt(), 101);
        // Gone from the screen: L opens it again.
        ASSERT_FALSE(still(*window, QStringLiteral("layers-closed-by-") + QString::fromLatin1(way).remove(u' ')).isNull());
        ASSERT_TRUE(harness.key(*window, QStringLiteral("l")));
        ASSERT_FALSE(still(*window, QStringLiteral("layers-again")).isNull());
    }
    ASSERT_TRUE(app.stop(SIGTERM, 15000)) << appLog();
    EXPECT_FALSE(app.crashed()) << appLog();
    EXPECT_EQ(app.exitCode(), 0) << appLog();
}
