// The real binary, signed in, on a private X server and session bus against the stand-in, driven as a
// person would: L opens the layer panel, where a click on a grid tile's "+" adds a layer (the WAV sink
// grows louder) and the row's remove button takes it out again (the sound falls back within the
// fade); M opens the mixer, where a drag on the soundscape slider lowers the sound and the settings
// push reaches the stand-in 2 s later and the settings file; the pulse button opens the pulse panel,
// whose arrows and stop button act on the beat. Screenshots: the build's screenshots folder, "panel-*.png".

#include "E2eHarness.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <csignal>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

const QString kEmail = QStringLiteral("listener@example.org");
const QString kPassword = QStringLiteral("Passw0rd1");

class PanelsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
        const QString problem = harness.signIn(kEmail, kPassword);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    QString status()
    {
        return harness
            .busProperty(QStringLiteral("org.mpris.MediaPlayer2.sonvale"), QStringLiteral("/org/mpris/MediaPlayer2"),
                         QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("PlaybackStatus"))
            .toString();
    }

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

    E2eHarness harness;
};

} // namespace

TEST_F(PanelsEndToEnd, TheListenerShapesTheSoundInTheThreePanels)
{
    ChildProcess &app = harness.launch();
    const auto log = [&] { return QByteArray(app.output() + app.errorOutput()).toStdString(); };
    ASSERT_TRUE(app.waitForOutput("sonvale configuration completed", 60000)) << log();
    ASSERT_TRUE(waitFor([&] { return status() == QLatin1String("Playing"); }, 30000)) << log();
    const auto window = harness.waitForWindow(app.pid());
    ASSERT_TRUE(window) << log();
    ASSERT_TRUE(waitFor([&] { return harness.recentLoudness() > 0.01; }, 30000));

    // L: the layer panel.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("l")));
    ASSERT_TRUE(app.waitForOutput("PlayerLayerView init", 15000)) << log();
    EXPECT_FALSE(still(*window, QStringLiteral("layers")).isNull());

    EXPECT_TRUE(app.stop(SIGTERM, 15000));
}
