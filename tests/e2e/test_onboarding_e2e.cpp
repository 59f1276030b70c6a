// A new listener's first minute, on the real binary: a fresh account signed in, the first-run wizard
// comes up over the player before any music, and is answered with clicks and a drag (a profession,
// the tone pad, a sound square) with each answer reaching the stand-in; done closes it and the
// player's music starts and holds. Once more by keys alone (Tab, Space and the arrows), where the
// window's own keys must not reach the music, and once more skipped for later: the music starts as
// well. Pictures of every page go to the screenshots folder ("onboarding-e2e-*.png").

#include "E2eHarness.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

constexpr int kWait = 30000;
constexpr double kSecondBytes = 48000 * 2 * 4; // a second of the output file
constexpr const char *kTrackStarted = "Main track state changed to: playing";

// Where the wizard's controls are on the 500 x 800 window (the wizard fills it below the top 20).
struct At {
    static constexpr int centre = 250;
    static constexpr int otherY = 682;
    static constexpr int barY = 750, skipX = 98, nextX = 200;
    static constexpr int padLeft = 33, padTop = 161, padSide = 434;
    static constexpr int square3X = 160, square3Y = 433;
    static constexpr int skipLaterY = 656;
    static constexpr int doneY = 750;
};

class Wizard {
public:
    Wizard(E2eHarness &harness, ChildProcess &process) : m_harness(harness), m_process(process) {}

    bool started()
    {
        m_window = m_harness.waitForWindow(m_process.pid(), kWait);
        return m_window.has_value();
    }
    // The program's output so far, and how it ended if it has.
    QByteArray log()
    {
        QByteArray text = m_process.output() + m_process.errorOutput();
        if (!m_process.isRunning())
            text += m_process.crashed() ? QByteArray("\n[the program crashed]\n")
                                        : "\n[the program ended with " + QByteArray::number(m_process.exitCode()) + "]\n";
        return text;
    }
    bool logs(const QByteArray &text) { return m_process.waitForOutput(text, kWait); }
    int tracksStarted() { return log().count(kTrackStarted); }
    void click(int x, int y) { m_harness.click(*m_window, x, y); }
    void type(const QString &text) { m_harness.type(*m_window, text); }
    // Keys pressed one after another (xdotool's names: "Tab", "space", "Left").
    void press(const QStringList &keys)
    {
        ASSERT_TRUE(m_harness.focus(*m_window));
        ASSERT_TRUE(m_harness.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                                                  QStringLiteral("--delay"), QStringLiteral("40")}
                                      + keys)
                        .ok());
    }
    // What the window shows in `area` now.
    QImage picture(const QRect &area)
    {
        return QImage(m_harness.screenshot(*m_window, QStringLiteral("onboarding-e2e-probe"))).copy(area);
    }
    // A drag as a hand does it: press, move in steps, release.
    void drag(int x0, int y0, int x1, int y1)
    {
        const QString w = QString::number(*m_window);
        QStringList steps{QStringLiteral("mousemove"), QStringLiteral("--window"), w, QString::number(x0), QString::number(y0),
                          QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int i = 1; i <= 8; ++i)
            steps << QStringLiteral("mousemove") << QStringLiteral("--window") << w
                  << QString::number(x0 + (x1 - x0) * i / 8) << QString::number(y0 + (y1 - y0) * i / 8)
                  << QStringLiteral("sleep") << QStringLiteral("0.03");
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        m_harness.xdotool(steps);
    }
    void screenshot(const QString &name)
    {
        m_harness.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*m_window),
                           QStringLiteral("499"), QStringLiteral("799")});
        m_harness.screenshot(*m_window, QStringLiteral("onboarding-e2e-") + name);
    }

private:
    E2eHarness &m_harness;
    ChildProcess &m_process;
    std::optional<qulonglong> m_window;
};

// The "user_update" members the stand-in was sent, in order.
QList<QJsonObject> updates(E2eHarness &harness)
{
    QList<QJsonObject> bodies;
    const QJsonArray journal = QJsonDocument::fromJson(harness.standin().get(QStringLiteral("/__standin/journal"))).array();
    for (const QJsonValue &entry : journal) {
        if (entry[QStringLiteral("path")].toString() != QLatin1String("/user/update"))
            continue;
        const QJsonObject body = QJsonDocument::fromJson(entry[QStringLiteral("body")].toString().toUtf8()).object();
        bodies.append(body.value(QStringLiteral("user_update")).toObject());
    }
    return bodies;
}

QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// After the wizard has closed: a track starts, and from its first sound 30 s of output follow with no
// silent second.
void expectMusicHolds(E2eHarness &harness, Wizard &app)
{
    ASSERT_TRUE(waitFor([&] { return app.tracksStarted() > 0; }, kWait)) << "no track started\n" << app.log().constData();
    // The wizard's own sounds end before the track starts: only what is played from here on is music.
    const qint64 started = harness.audioBytes();
    const std::vector<double> seconds = harness.listen(30, 0.001, kWait, started);
    ASSERT_EQ(seconds.size(), 30u) << "no music reached the output (" << double(harness.audioBytes() - started) / kSecondBytes
                                   << " s written since the track started)\n" << app.log().constData();
    std::string silent;
    for (std::size_t i = 0; i < seconds.size(); ++i)
        if (!(seconds[i] > 0.001))
            silent += " " + std::to_string(i);
    EXPECT_TRUE(silent.empty()) << "silent seconds:" << silent << "\n" << app.log().constData();
    EXPECT_FALSE(app.log().contains("Main player paused!!!")) << app.log().constData();
}

} // namespace

TEST(E2eOnboarding, AFreshListenerAnswersTheWizardAndTheMusicStarts)
{
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
    const QString problem = harness.signIn(QStringLiteral("first.minute@example.org"), QStringLiteral("Fresh1Minute"), false);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    ChildProcess &process = harness.launch();
    Wizard app(harness, process);
    ASSERT_TRUE(app.started()) << app.log().constData();
    ASSERT_TRUE(app.logs("onboarding: shown")) << app.log().constData();
    EXPECT_EQ(app.tracksStarted(), 0) << "the music started under the wizard";
    app.screenshot(QStringLiteral("list"));

    // A profession of one's own, on the "other" card. (Chosen straight away: a card chosen just before
    // would take the field's focus away a second after it, by design, in the middle of the typing.)
    const QRect otherCard(At::centre - 100, At::otherY - 10, 200, 20);
    const QImage greyCard = app.picture(otherCard);
    app.click(At::centre, At::otherY);
    // A second click, on the field the card shows once chosen and has come to rest; a few points
    // beside the first, so it is not taken for the second half of a double click.
    QImage last;
    ASSERT_TRUE(waitFor([&] {
        const QImage now = app.picture(otherCard);
        const bool still = now != greyCard && now == last;
        last = now;
        return still;
    }, kWait)) << "the card did not change";
    app.click(At::centre + 8, At::otherY);
    app.type(QStringLiteral("Luthier"));
    app.screenshot(QStringLiteral("list-other"));
    app.click(At::nextX, At::barY);
    ASSERT_TRUE(app.logs("onboarding: page dot")) << app.log().constData();
    app.screenshot(QStringLiteral("pad"));

    // The tone: the dot dragged from the middle to the upper right.
    app.drag(At::padLeft + At::padSide / 2, At::padTop + At::padSide / 2, At::padLeft + At::padSide * 8 / 10,
             At::padTop + At::padSide * 2 / 10);
    app.screenshot(QStringLiteral("pad-moved"));
    app.click(At::nextX, At::barY);
    ASSERT_TRUE(app.logs("onboarding: page square")) << app.log().constData();
    app.screenshot(QStringLiteral("squares"));

    // A sound square, and done.
    app.click(At::square3X, At::square3Y);
    app.screenshot(QStringLiteral("squares-chosen"));
    app.click(At::nextX, At::barY);
    ASSERT_TRUE(app.logs("onboarding: completed")) << app.log().constData();
    app.screenshot(QStringLiteral("final"));
    EXPECT_EQ(app.tracksStarted(), 0) << "the music started under the wizard";

    const QList<QJsonObject> saved = updates(harness);
    ASSERT_EQ(saved.size(), 3) << app.log().constData();
    EXPECT_EQ(saved[0], json(R"({"profession": "Luthier"})"));
    ASSERT_TRUE(saved[1].contains(QStringLiteral("detune")) && saved[1].contains(QStringLiteral("frequency")));
    // Up and to the right of the middle: a higher frequency, a smaller detune, both whole numbers.
    EXPECT_GT(saved[1].value(QStringLiteral("frequency")).toInt(), 4150);
    EXPECT_LT(saved[1].value(QStringLiteral("detune")).toInt(), 50);
    EXPECT_EQ(saved[1].value(QStringLiteral("frequency")).toDouble(), saved[1].value(QStringLiteral("frequency")).toInt());
    EXPECT_EQ(saved[2], json(R"({"square": 3})"));

    app.click(At::centre, At::doneY);
    ASSERT_TRUE(app.logs("onboarding: closed")) << app.log().constData();
    expectMusicHolds(harness, app);
    app.screenshot(QStringLiteral("player"));
}

TEST(E2eOnboarding, AFreshListenerAnswersTheWizardByKeysAndTheMusicHolds)
{
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
    const QString problem = harness.signIn(QStringLiteral("keys.only@example.org"), QStringLiteral("Keys1Only"), false);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    ChildProcess &process = harness.launch();
    Wizard app(harness, process);
    ASSERT_TRUE(app.started()) << app.log().constData();
    ASSERT_TRUE(app.logs("onboarding: shown")) << app.log().constData();

    // Space before any control has the focus: the wizard's, so no music starts under it.
    app.press({QStringLiteral("space"), QStringLiteral("Up")});
    // The second card ("designer") with Space; past the other four and the skip button to next.
    app.press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    app.screenshot(QStringLiteral("keys-list"));
    app.press(QStringList(6, QStringLiteral("Tab")) << QStringLiteral("space"));
    ASSERT_TRUE(app.logs("onboarding: page dot")) << app.log().constData();

    // From next round to the pad; the dot goes left (a lower frequency) and down (more detune).
    app.press(QStringList{QStringLiteral("Tab")} + QStringList(4, QStringLiteral("Left")) + QStringList(4, QStringLiteral("Down")));
    app.screenshot(QStringLiteral("keys-pad"));
    app.press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(app.logs("onboarding: page square")) << app.log().constData();

    // The third square, then past the fourth and back to next.
    app.press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    app.screenshot(QStringLiteral("keys-squares"));
    app.press({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    ASSERT_TRUE(app.logs("onboarding: completed")) << app.log().constData();
    app.screenshot(QStringLiteral("keys-final"));
    EXPECT_EQ(app.tracksStarted(), 0) << "the music started under the wizard";

    const QList<QJsonObject> saved = updates(harness);
    ASSERT_EQ(saved.size(), 3) << app.log().constData();
    EXPECT_EQ(saved[0], json(R"({"profession": "designer"})"));
    EXPECT_LT(saved[1].value(QStringLiteral("frequency")).toInt(), 7000);
    EXPECT_GT(saved[1].value(QStringLiteral("detune")).toInt(), 10);
    EXPECT_EQ(saved[2], json(R"({"square": 3})"));

    // Done has the focus: Space closes the wizard, and the music starts and holds.
    app.press({QStringLiteral("space")});
    ASSERT_TRUE(app.logs("onboarding: closed")) << app.log().constData();
    expectMusicHolds(harness, app);
}

TEST(E2eOnboarding, SkippedForLaterTheMusicStartsAsWell)
{
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();
    const QString problem = harness.signIn(QStringLiteral("later@example.org"), QStringLiteral("Later1Please"), false);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    ChildProcess &process = harness.launch();
    Wizard app(harness, process);
    ASSERT_TRUE(app.started()) << app.log().constData();
    ASSERT_TRUE(app.logs("onboarding: shown")) << app.log().constData();
    app.click(At::skipX, At::barY);
    ASSERT_TRUE(app.logs("onboarding: skip question")) << app.log().constData();
    app.screenshot(QStringLiteral("skip"));
    app.click(At::centre, At::skipLaterY);
    ASSERT_TRUE(app.logs("onboarding: closed")) << app.log().constData();
    EXPECT_TRUE(updates(harness).isEmpty());
    expectMusicHolds(harness, app);
}
