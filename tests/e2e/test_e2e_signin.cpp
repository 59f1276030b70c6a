// A person's first days with the application, on the real binary: create an account against the
// stand-in, read the confirmation code from the stand-in's mail line, confirm it and land on the home
// route with the welcome music having played; quit and start again still signed in; then, on a second
// computer (a home and a keyring of its own), forget the password, reset it with the code from the
// e-mail and sign in with the new one. The screens are typed into and clicked with xdotool and each is
// grabbed into the screenshots folder.

#include "E2eHarness.h"

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

constexpr int kWait = 30000;
constexpr const char *kTrackStarted = "Main track state changed to: playing";
const QString kEmail = QStringLiteral("new.listener@example.org");
const QString kPassword = QStringLiteral("Fresh1Passw0rd");
const QString kNewPassword = QStringLiteral("Newer2Passw0rd");

// The music holds on the player: once its first track has started (the welcome music stops when the
// player prepares it), 30 s of output with no silent second (the start-up actions must not pause it
// again).
void expectMusicHolds(E2eHarness &harness, ChildProcess &process, int startsBefore, const char *when)
{
    const auto starts = [&] { return QByteArray(process.output() + process.errorOutput()).count(kTrackStarted); };
    ASSERT_TRUE(waitFor([&] { return starts() > startsBefore; }, kWait)) << when << ": no track started";
    const std::vector<double> seconds = harness.listen(30, 0.001, kWait);
    ASSERT_EQ(seconds.size(), 30u) << when << ": no music reached the output";
    for (std::size_t i = 0; i < seconds.size(); ++i)
        EXPECT_GT(seconds[i], 0.001) << when << ": second " << i << " is silent";
}

// Where things are on the 500 x 800 window (the signed-out layouts are fixed).
struct At {
    static constexpr int centre = 250;
    static constexpr int welcomeSignIn = 560;
    static constexpr int loginEmail = 175, loginPassword = 258, loginCreateOneX = 331, loginCreateOneY = 580;
    static constexpr int loginForgotX = 419, loginForgotY = 324;
    static constexpr int signUpEmail = 310, signUpPassword = 393;
    static constexpr int codeNewPassword = 328, codeRepeat = 411;
    static constexpr int wizardSkipX = 98, wizardSkipY = 750, wizardLaterY = 656;
};

// The application on one computer, with the steps a person takes.
class App {
public:
    explicit App(E2eHarness &harness) : m_harness(harness), m_process(harness.launch()) {}

    bool started()
    {
        m_window = m_harness.waitForWindow(m_process.pid(), kWait);
        return m_window.has_value();
    }

    // Waits for the `occurrence`th report of the navigation stack reading `stack` ("welcome > login");
    // the window reports it once the screens stand still.
    bool shows(const QString &stack, int occurrence = 1)
    {
        const QByteArray line = "navigation: " + stack.toUtf8() + '\n';
        return waitFor([&] { return log().count(line) >= occurrence; }, kWait);
    }
    bool logs(const QByteArray &text) { return m_process.waitForOutput(text, kWait); }
    // The first-run wizard of an account that has not answered it comes up over the player: put off
    // for later, after which the music starts.
    void skipWizard()
    {
        ASSERT_TRUE(logs("onboarding: shown")) << log().constData();
        click(At::wizardSkipX, At::wizardSkipY);
        ASSERT_TRUE(logs("onboarding: skip question")) << log().constData();
        click(At::centre, At::wizardLaterY);
        ASSERT_TRUE(logs("onboarding: closed")) << log().constData();
    }
    QByteArray log() { return m_process.output() + m_process.errorOutput(); }
    int tracksStarted() { return log().count(kTrackStarted); }
    ChildProcess &process() { return m_process; }

    void click(int x, int y) { m_harness.click(*m_window, x, y); }
    void key(const QString &keys) { m_harness.key(*m_window, keys); }
    void type(const QString &text) { m_harness.type(*m_window, text); }
    void fill(int x, int y, const QString &text)
    {
        click(x, y);
        type(text);
    }
    void screenshot(const QString &name)
    {
        m_harness.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*m_window),
                           QStringLiteral("499"), QStringLiteral("799")});
        m_harness.screenshot(*m_window, QStringLiteral("signin-e2e-") + name);
    }

    // Quits as a person does (Ctrl+Q); true when the program ended cleanly.
    bool quit()
    {
        key(QStringLiteral("ctrl+q"));
        return m_process.waitForExit(15000) && !m_process.crashed() && m_process.exitCode() == 0;
    }

private:
    E2eHarness &m_harness;
    ChildProcess &m_process;
    std::optional<qulonglong> m_window;
};

// The code of the latest mail of `kind` ("signup" or "reset") to `email`, once there is one more than
// `before` of them.
QString mailedCode(E2eHarness &harness, const QString &kind, const QString &email, int before)
{
    const QString prefix = QStringLiteral("CODE ") + kind + QLatin1Char(' ') + email + QLatin1Char(' ');
    QString code;
    waitFor([&] {
        int seen = 0;
        for (const QString &line : harness.standin().lines()) {
            if (line.startsWith(prefix) && ++seen > before)
                code = line.mid(prefix.size()).trimmed();
        }
        return !code.isEmpty();
    }, kWait);
    return code;
}

} // namespace

TEST(E2eSignIn, CreateConfirmRelaunchSignedInThenResetThePassword)
{
    E2eHarness harness;
    ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString();

    ASSERT_TRUE(harness.startSecretService());
    {
        App app(harness);
        ASSERT_TRUE(app.started()) << app.log().constData();

        // Signed out: the welcome screen, and its music reaches the output.
        ASSERT_TRUE(app.shows(QStringLiteral("welcome"))) << app.log().constData();
        ASSERT_TRUE(app.logs("Main track state changed to: playing")) << app.log().constData();
        EXPECT_TRUE(waitFor([&] { return harness.recentLoudness() > 0.001; }, kWait)) << "rms " << harness.recentLoudness();
        app.screenshot(QStringLiteral("welcome"));

        // Return opens the e-mail sign-in; its link leads to account creation.
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"))) << app.log().constData();
        app.screenshot(QStringLiteral("login"));
        app.click(At::loginCreateOneX, At::loginCreateOneY);
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > signUp"))) << app.log().constData();

        app.fill(At::centre, At::signUpEmail, QStringLiteral("New.Listener@Example.org"));
        app.fill(At::centre, At::signUpPassword, kPassword);
        app.screenshot(QStringLiteral("signup"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > signUp > signupVerification"))) << app.log().constData();

        // The code from the mail; the code input has the focus already.
        const QString code = mailedCode(harness, QStringLiteral("signup"), kEmail, 0);
        ASSERT_EQ(code.size(), 6);
        app.type(code);
        app.screenshot(QStringLiteral("signup-code"));
        const int welcomeStarts = app.tracksStarted();
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("home"))) << app.log().constData();
        app.skipWizard();
        app.screenshot(QStringLiteral("home"));
        expectMusicHolds(harness, app.process(), welcomeStarts, "after sign-up");
        EXPECT_FALSE(app.log().contains("Main player paused!!!")) << app.log().constData();
        ASSERT_TRUE(app.quit()) << app.log().constData();
    }
    {
        // Started again: still signed in, straight to the home route.
        App app(harness);
        ASSERT_TRUE(app.started()) << app.log().constData();
        ASSERT_TRUE(app.logs("signed in: yes")) << app.log().constData();
        ASSERT_TRUE(app.shows(QStringLiteral("home"))) << app.log().constData();
        ASSERT_TRUE(app.quit()) << app.log().constData();
    }
    harness.stopSecretService();

    // Another computer (a home and a keyring of its own), and the password forgotten.
    harness.moveToAnotherHome();
    ASSERT_TRUE(harness.startSecretService());
    App app(harness);
    ASSERT_TRUE(app.started()) << app.log().constData();
    ASSERT_TRUE(app.shows(QStringLiteral("welcome"))) << app.log().constData();
    app.click(At::centre, At::welcomeSignIn);
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"))) << app.log().constData();
    app.fill(At::centre, At::loginEmail, kEmail);
    app.click(At::loginForgotX, At::loginForgotY);
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword"))) << app.log().constData();
    app.screenshot(QStringLiteral("reset"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword > codeVerification"))) << app.log().constData();

    const QString code = mailedCode(harness, QStringLiteral("reset"), kEmail, 0);
    ASSERT_EQ(code.size(), 6);
    app.type(code);
    app.fill(At::centre, At::codeNewPassword, kNewPassword);
    app.fill(At::centre, At::codeRepeat, kNewPassword);
    app.screenshot(QStringLiteral("reset-code"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword > codeVerification > passwordChanged")))
        << app.log().constData();
    app.screenshot(QStringLiteral("password-changed"));

    // Back to the sign-in screen, which kept the address typed on it, and in with the new password.
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"), 2)) << app.log().constData();
    app.fill(At::centre, At::loginPassword, kNewPassword);
    app.screenshot(QStringLiteral("login-new-password"));
    const int welcomeStarts = app.tracksStarted();
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("home"))) << app.log().constData();
    app.skipWizard();
    expectMusicHolds(harness, app.process(), welcomeStarts, "after sign-in");
    EXPECT_FALSE(app.log().contains("Main player paused!!!")) << app.log().constData();
    ASSERT_TRUE(app.quit()) << app.log().constData();
}
