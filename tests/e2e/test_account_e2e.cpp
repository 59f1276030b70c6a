// The real binary, signed in, on a private X server and session bus with a keyring, against the
// stand-in services, driven as a person would through the account screens: the side menu opens the
// account, clicks change the unit, launch at login and the square window, the password is changed,
// the listener signs out (the player's music stops, the welcome music starts), signs in again with the
// new password and deletes the account. Screenshots go to the build's screenshots folder
// ("account-e2e-*.png").

#include "SignedInEndToEnd.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

const QString kEmail = QStringLiteral("account@example.org");
const QString kPassword = QStringLiteral("Passw0rd1");
const QString kNewPassword = QStringLiteral("Newer2Passw0rd");
constexpr int kWait = 60000;

// Where things are on the 500 x 800 window: the toolbar is 52 points, the account list's rows are 20
// points high with 20 points and a divider between them, the switches sit at the right edge.
struct At {
    static constexpr int centre = 250;
    static constexpr int sideMenuX = 470, sideMenuY = 26;
    static constexpr int switchX = 455;
    static constexpr int accountSettings = 197, metric = 258, weatherSync = 319, launchAtLogin = 380, tray = 502;
    static constexpr int square = 563, squareShift = 15;
    static constexpr int changePassword = 104, deleteAccount = 165;
    static constexpr int oldPassword = 107, newPassword = 190, repeatPassword = 273;
    static constexpr int loginEmail = 196, loginPassword = 280;
};

class AccountEndToEnd : public SignedInEndToEnd {
protected:
    AccountEndToEnd() : SignedInEndToEnd(kEmail, kPassword) {}

    QByteArray log() { return m_app ? m_app->output() + m_app->errorOutput() : QByteArray(); }
    bool shows(const QString &stack, int occurrence = 1)
    {
        const QByteArray line = "navigation: " + stack.toUtf8() + '\n';
        return waitFor([&] { return log().count(line) >= occurrence; }, kWait);
    }
    // How often the window has reported `stack` so far.
    int seen(const QString &stack) { return log().count(QByteArray("navigation: " + stack.toUtf8() + '\n')); }
    void click(int x, int y) { harness.click(*m_window, x, y); }
    void key(const QString &keys) { harness.key(*m_window, keys); }
    void type(const QString &text) { harness.type(*m_window, text); }
    void shot(const QString &name)
    {
        harness.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*m_window),
                         QStringLiteral("499"), QStringLiteral("799")});
        harness.screenshot(*m_window, QStringLiteral("account-e2e-") + name);
    }
    // The requests the stand-in received on `path`, their bodies.
    QList<QJsonObject> requests(const QString &path)
    {
        QList<QJsonObject> bodies;
        const QJsonArray journal = QJsonDocument::fromJson(harness.standin().get(QStringLiteral("/__standin/journal"))).array();
        for (const auto &entry : journal) {
            const QJsonObject o = entry.toObject();
            if (o.value(QStringLiteral("path")).toString() == path)
                bodies << QJsonDocument::fromJson(o.value(QStringLiteral("body")).toString().toUtf8()).object();
        }
        return bodies;
    }
    int tracksStarted() { return log().count("Main track state changed to: playing"); }
    ChildProcess *m_app = nullptr;
    std::optional<qulonglong> m_window;
};

} // namespace

TEST_F(AccountEndToEnd, SettingsPasswordSignOutAndDeletion)
{
    TrayHost tray(harness.bus().address());
    ASSERT_TRUE(tray.isRunning());
    m_app = &harness.launch();
    m_window = harness.waitForWindow(m_app->pid(), kWait);
    ASSERT_TRUE(m_window) << log().constData();
    ASSERT_TRUE(shows(QStringLiteral("home"))) << log().constData();
    ASSERT_TRUE(m_app->waitForOutput("sonvale configuration completed", kWait)) << log().constData();
    ASSERT_TRUE(waitFor([&] { return harness.recentLoudness() > 0.001; }, kWait)) << "rms " << harness.recentLoudness();

    // The side menu opens the account screen.
    click(At::sideMenuX, At::sideMenuY);
    ASSERT_TRUE(shows(QStringLiteral("home > account"))) << log().constData();
    shot(QStringLiteral("account"));

    // The unit: stored and sent to the backend with the playback settings.
    click(At::switchX, At::metric);
    ASSERT_TRUE(waitFor([&] { return !requests(QStringLiteral("/user/update")).isEmpty(); }, kWait)) << log().constData();
    const QJsonObject update =
        requests(QStringLiteral("/user/update")).last().value(QStringLiteral("user_update")).toObject();
    // The stand-in's listener starts in Celsius: the click turns it to Fahrenheit.
    EXPECT_EQ(update.value(QStringLiteral("temp_unit")).toString(), QStringLiteral("f"));

    // Launch at login: the autostart entry comes and goes with the switch.
    const QString entry = harness.homePath() + QStringLiteral("/config/autostart/io.sonvale.AutoLauncher.desktop");
    click(At::switchX, At::launchAtLogin);
    ASSERT_TRUE(waitFor([&] { return QFileInfo(entry).isFile(); }, 10000));
    shot(QStringLiteral("switches"));
    click(At::switchX, At::launchAtLogin);
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(entry); }, 10000));

    // The tray item goes and comes back with its switch.
    const auto item = tray.waitForItem(kWait);
    ASSERT_TRUE(item) << log().constData();
    // The item answers the panel while it is shown.
    // A tray item shown again registers anew: the latest registration counts.
    const auto trayShown = [&] { return tray.itemProperty(tray.items().last(), QStringLiteral("Status")).isValid(); };
    ASSERT_TRUE(trayShown());
    click(At::switchX, At::tray);
    EXPECT_TRUE(waitFor([&] { return !trayShown(); }, 10000)) << "the tray item stayed";
    click(At::switchX, At::tray);
    EXPECT_TRUE(waitFor([&] { return trayShown(); }, 10000))
        << "the tray item did not come back: " << tray.items().join(QLatin1Char(' ')).toStdString();

    // The square window, 500 x 500; the list's rows sit 15 points lower in it.
    click(At::switchX, At::square);
    ASSERT_TRUE(waitFor([&] {
        const auto g = harness.geometry(*m_window);
        return g && g->rect.height() == 500;
    }, 10000));
    shot(QStringLiteral("square"));

    // The password, changed through the account settings. The window reports its new height before it
    // has laid its rows out again (on its next frame, which a loaded machine may hold back), so the
    // click goes where the row lies in both layouts: its top 5 points in the square one.
    click(At::centre, At::accountSettings + At::squareShift - 8);
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings"))) << log().constData();
    shot(QStringLiteral("settings"));
    click(At::centre, At::changePassword);
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings > accountResetPassword"))) << log().constData();
    click(At::centre, At::oldPassword);
    type(kPassword);
    click(At::centre, At::newPassword);
    type(kNewPassword);
    click(At::centre, At::repeatPassword);
    type(kNewPassword);
    shot(QStringLiteral("password"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings > accountResetPassword > accountResetPasswordSuccess")))
        << log().constData();
    shot(QStringLiteral("password-changed"));
    const int backSeen = seen(QStringLiteral("home > account > accountSettings"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings"), backSeen + 1)) << log().constData();
    EXPECT_FALSE(log().contains(kNewPassword.toUtf8())) << "a password reached the log";
    const int escapeSeen = seen(QStringLiteral("home > account"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(shows(QStringLiteral("home > account"), escapeSeen + 1)) << log().constData();

    // Signing out: the row is reached by the keyboard from the weather switch; the player's music stops
    // and the welcome music starts.
    click(At::switchX, At::weatherSync + At::squareShift);
    for (int i = 0; i < 9; ++i)
        key(QStringLiteral("Tab"));
    shot(QStringLiteral("logout-focused"));
    const int startsBefore = tracksStarted();
    key(QStringLiteral("space"));
    ASSERT_TRUE(shows(QStringLiteral("welcome"))) << log().constData();
    ASSERT_TRUE(waitFor([&] { return tracksStarted() > startsBefore; }, kWait)) << log().constData();
    const std::vector<double> welcome = harness.listen(3, 0.001, kWait);
    EXPECT_EQ(welcome.size(), 3u) << "no welcome music";
    shot(QStringLiteral("signed-out"));

    // In again with the new password.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("welcome > login"))) << log().constData();
    click(At::centre, At::loginEmail);
    type(kEmail);
    click(At::centre, At::loginPassword);
    type(kNewPassword);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("home"), 2)) << log().constData();

    // And the account deleted.
    const int accountSeen = seen(QStringLiteral("home > account"));
    click(At::sideMenuX, At::sideMenuY);
    ASSERT_TRUE(shows(QStringLiteral("home > account"), accountSeen + 1)) << log().constData();
    // The welcome screen made the window tall again.
    shot(QStringLiteral("account-again"));
    const int settingsSeen = seen(QStringLiteral("home > account > accountSettings"));
    click(At::centre, At::accountSettings);
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings"), settingsSeen + 1)) << log().constData();
    click(At::centre, At::deleteAccount);
    ASSERT_TRUE(shows(QStringLiteral("home > account > accountSettings > accountDelete"))) << log().constData();
    type(QStringLiteral("Delete"));
    shot(QStringLiteral("delete"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("welcome"), 2)) << log().constData();
    EXPECT_EQ(requests(QStringLiteral("/user/delete")).size(), 1);
    shot(QStringLiteral("deleted"));

    key(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(m_app->waitForExit(15000) && !m_app->crashed()) << log().constData();
}
