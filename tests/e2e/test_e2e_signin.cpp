// A person's first days with the application, on the real binary: create an account against the
// stand-in, read the confirmation code from the stand-in's mail line, confirm it and land on the home
// route with the welcome music having played; quit and start again still signed in; then, on a second
// computer, forget the password, reset it with the code from the e-mail and sign in with the new one.
// Everything runs under a private X server and a private session bus with a keyring daemon; the
// screens are typed into and clicked with xdotool, and each one is grabbed into the screenshots folder.

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kWait = 30000;
const QString kEmail = QStringLiteral("new.listener@example.org");
const QString kPassword = QStringLiteral("Fresh1Passw0rd");
const QString kNewPassword = QStringLiteral("Newer2Passw0rd");

QString binaryDir() { return QFileInfo(qEnvironmentVariable("SONVALE_BINARY")).absolutePath(); }

// A child process whose output is read line by line.
class LineProcess {
public:
    ~LineProcess() { stop(); }

    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
        return m_process.waitForStarted(5000);
    }

    // Waits for a line that matches `pattern` after the last line a wait took; its match. With
    // `anyLine`, a line printed earlier counts too and the place of the next wait stays.
    QRegularExpressionMatch waitFor(const QString &pattern, int timeoutMs = kWait, bool anyLine = false)
    {
        const QRegularExpression re(pattern);
        QRegularExpressionMatch found;
        qsizetype next = anyLine ? 0 : m_taken;
        sv::test::waitUntil([&] {
            m_buffer += m_process.readAll();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_buffer.left(end)));
                m_log += m_lines.last() + QLatin1Char('\n');
                m_buffer.remove(0, end + 1);
            }
            for (; next < m_lines.size(); ++next) {
                auto match = re.match(m_lines.at(next));
                if (match.hasMatch()) {
                    found = match;
                    if (!anyLine)
                        m_taken = next + 1;
                    return true;
                }
            }
            return false;
        }, timeoutMs);
        return found;
    }

    QByteArray log() const { return m_log.toUtf8(); }
    QProcess &process() { return m_process; }
    void write(const QByteArray &data)
    {
        m_process.write(data);
        m_process.closeWriteChannel();
    }

    bool finish(int timeoutMs = 15000)
    {
        const bool ended = m_process.waitForFinished(timeoutMs);
        m_log += QString::fromUtf8(m_buffer + m_process.readAll());
        m_buffer.clear();
        return ended;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_taken = 0;
    QString m_log;
};

// One computer: an X server, a session bus with an unlocked keyring and a home of its own.
class Desktop {
public:
    bool start(QString *problem)
    {
        const QString root = m_dir.path();
        for (const char *sub : {"home", "data", "config", "cache", "run"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        if (!m_x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("500x800x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")}, QProcessEnvironment::systemEnvironment()))
            return fail(problem, QStringLiteral("Xvfb did not start"));
        const auto display = m_x.waitFor(QStringLiteral("^(\\d+)$"));
        if (!display.hasMatch())
            return fail(problem, QStringLiteral("Xvfb named no display"));
        m_display = QLatin1Char(':') + display.captured(1);

        // A bus that starts nothing on demand, so that no keyring prompt can come up.
        QFile config(root + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return fail(problem, QStringLiteral("cannot write the bus configuration"));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(root + QStringLiteral("/run")) +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        if (!m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                                         QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
                         QProcessEnvironment::systemEnvironment()))
            return fail(problem, QStringLiteral("dbus-daemon did not start"));
        const auto address = m_bus.waitFor(QStringLiteral("^(unix:.*)$"));
        if (!address.hasMatch())
            return fail(problem, QStringLiteral("dbus-daemon printed no address"));
        m_address = address.captured(1);

        if (!m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                             {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")},
                             environment()))
            return fail(problem, QStringLiteral("gnome-keyring-daemon did not start"));
        m_keyring.write("keyring-password"); // --unlock reads the login password up to the end of input
        const QString name = QStringLiteral("e2e-bus-") + QString::number(quintptr(this));
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        const bool up = sv::test::waitUntil([&] {
            return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        }, 15000);
        QDBusConnection::disconnectFromBus(name);
        if (!up)
            return fail(problem, QStringLiteral("the keyring daemon did not take the Secret Service name"));
        return true;
    }

    // What the application and the tools see on this computer.
    QProcessEnvironment environment() const
    {
        const QString root = m_dir.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTKEYCHAIN_BACKEND"), QStringLiteral("libsecret"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    const QString &display() const { return m_display; }

private:
    static bool fail(QString *problem, const QString &text)
    {
        *problem = text;
        return false;
    }

    QTemporaryDir m_dir;
    QString m_display;
    QString m_address;
    LineProcess m_x;
    LineProcess m_bus;
    LineProcess m_keyring;
};

// The application on a desktop, against the stand-in at `serviceUrl`.
class App {
public:
    App(Desktop &desktop, const QString &serviceUrl) : m_desktop(desktop), m_url(serviceUrl) {}

    bool start()
    {
        QProcessEnvironment env = m_desktop.environment();
        env.insert(QStringLiteral("SONVALE_RESOURCES"), qEnvironmentVariable("SONVALE_RESOURCES"));
        env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), m_url);
        env.insert(QStringLiteral("SONVALE_IDENTITY_ENDPOINT"), m_url + QStringLiteral("/identity/"));
        env.insert(QStringLiteral("SONVALE_IDENTITY_WEBDOMAIN"), QUrl(m_url).authority());
        env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), m_url + QStringLiteral("/analytics/batch"));
        env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), m_url + QStringLiteral("/crashlog/upload"));
        env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), m_url + QStringLiteral("/errors/1"));
        env.insert(QStringLiteral("SONVALE_WEB_HELPURL"), m_url + QStringLiteral("/help"));
        env.insert(QStringLiteral("SONVALE_WEB_PRIVACYURL"), m_url + QStringLiteral("/privacy"));
        env.insert(QStringLiteral("SONVALE_WEB_TERMSURL"), m_url + QStringLiteral("/terms"));
        if (!m_process.start(qEnvironmentVariable("SONVALE_BINARY"), {}, env))
            return false;
        if (!m_process.waitFor(QStringLiteral("Sonvale .* started")).hasMatch())
            return false;
        // The window, once it is on the screen.
        QProcess search;
        search.setProcessEnvironment(m_desktop.environment());
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(m_process.process().processId())});
        if (!search.waitForFinished(kWait))
            return false;
        m_window = QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n')).value(0).trimmed();
        return !m_window.isEmpty();
    }

    // Waits for the navigation stack to read `stack` ("welcome > login").
    bool shows(const QString &stack)
    {
        return m_process.waitFor(QStringLiteral("navigation: ") + QRegularExpression::escape(stack) + QLatin1Char('$')).hasMatch();
    }
    // Waits for a log line, printed at any time since the start.
    bool logs(const QString &pattern) { return m_process.waitFor(pattern, kWait, true).hasMatch(); }

    void click(int x, int y) { tool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x), QString::number(y),
                                     QStringLiteral("click"), QStringLiteral("1")}); }
    void type(const QString &text) { tool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}); }
    void key(const QString &name) { tool({QStringLiteral("key"), name}); }
    // Types into the input at (x, y), as a person clicks into it first.
    void fill(int x, int y, const QString &text)
    {
        click(x, y);
        type(text);
    }

    // The window as it looks now, into the screenshots folder; the pointer out of the way first.
    void screenshot(const QString &name)
    {
        tool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QStringLiteral("499"), QStringLiteral("799")});
        const QString folder = qEnvironmentVariable("SONVALE_SCREENSHOTS");
        QDir().mkpath(folder);
        QProcess grab;
        grab.setProcessEnvironment(m_desktop.environment());
        grab.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                              QStringLiteral("x11grab"), QStringLiteral("-video_size"), QStringLiteral("500x800"),
                                              QStringLiteral("-i"), m_desktop.display(), QStringLiteral("-frames:v"), QStringLiteral("1"),
                                              folder + QStringLiteral("/signin-e2e-") + name + QStringLiteral(".png")});
        grab.waitForFinished(kWait);
    }

    // Quits as a person does (Ctrl+Q); true when the program ended cleanly.
    bool quit()
    {
        key(QStringLiteral("ctrl+q"));
        return m_process.finish() && m_process.process().exitCode() == 0;
    }

    QByteArray log() { return m_process.log(); }

private:
    void tool(const QStringList &arguments)
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(m_desktop.environment());
        xdotool.start(QStringLiteral("xdotool"), arguments);
        xdotool.waitForFinished(kWait);
    }

    Desktop &m_desktop;
    QString m_url;
    LineProcess m_process;
    QString m_window;
};

// The stand-in services, their output (the mail lines with the codes) read line by line.
class Standin {
public:
    bool start()
    {
        const QString resources = qEnvironmentVariable("SONVALE_RESOURCES");
        if (!m_process.start(binaryDir() + QStringLiteral("/sonvale-standin"),
                             {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--media"), resources + QStringLiteral("/standin-media"),
                              QStringLiteral("--resources"), resources},
                             QProcessEnvironment::systemEnvironment()))
            return false;
        const auto listening = m_process.waitFor(QStringLiteral("^LISTENING (\\d+)$"));
        m_url = QStringLiteral("http://127.0.0.1:") + listening.captured(1);
        return listening.hasMatch();
    }

    // The code of the next mail of `kind` ("signup" or "reset") to `email`.
    QString code(const QString &kind, const QString &email)
    {
        return m_process.waitFor(QStringLiteral("^CODE ") + kind + QLatin1Char(' ') + QRegularExpression::escape(email) +
                                 QStringLiteral(" (\\S+)$")).captured(1);
    }

    const QString &url() const { return m_url; }
    QByteArray log() const { return m_process.log(); }

private:
    LineProcess m_process;
    QString m_url;
};

} // namespace

// Where things are on the 500 x 800 window (the layouts are fixed).
struct At {
    static constexpr int centre = 250;
    static constexpr int welcomeSignIn = 560;
    static constexpr int loginEmail = 196, loginPassword = 280, loginCreateOne = 331, loginCreateOneY = 572;
    static constexpr int loginForgotX = 419, loginForgotY = 345;
    static constexpr int signUpEmail = 335, signUpPassword = 418;
    static constexpr int codeNewPassword = 328, codeRepeat = 411;
};

TEST(E2eSignIn, CreateConfirmRelaunchSignedInThenResetThePassword)
{
    Standin standin;
    ASSERT_TRUE(standin.start()) << standin.log().constData();

    {
        Desktop desktop;
        QString problem;
        ASSERT_TRUE(desktop.start(&problem)) << problem.toStdString();
        App app(desktop, standin.url());
        ASSERT_TRUE(app.start()) << app.log().constData();

        // Signed out: the welcome screen and its music.
        ASSERT_TRUE(app.shows(QStringLiteral("welcome"))) << app.log().constData();
        ASSERT_TRUE(app.logs(QStringLiteral("Main track state changed to: playing"))) << app.log().constData();
        app.screenshot(QStringLiteral("welcome"));

        // Return opens the e-mail sign-in; its link leads to account creation.
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"))) << app.log().constData();
        app.screenshot(QStringLiteral("login"));
        app.click(At::loginCreateOne, At::loginCreateOneY);
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > signUp"))) << app.log().constData();

        app.fill(At::centre, At::signUpEmail, QStringLiteral("New.Listener@Example.org"));
        app.fill(At::centre, At::signUpPassword, kPassword);
        app.screenshot(QStringLiteral("signup"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("welcome > signUp > signupVerification"))) << app.log().constData();

        // The code from the mail; the code input has the focus already.
        const QString code = standin.code(QStringLiteral("signup"), kEmail);
        ASSERT_EQ(code.size(), 6) << standin.log().constData();
        app.type(code);
        app.screenshot(QStringLiteral("signup-code"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(app.shows(QStringLiteral("home"))) << app.log().constData();
        app.screenshot(QStringLiteral("home"));
        ASSERT_TRUE(app.quit()) << app.log().constData();

        // Started again: still signed in, straight to the home route.
        App again(desktop, standin.url());
        ASSERT_TRUE(again.start()) << again.log().constData();
        ASSERT_TRUE(again.logs(QStringLiteral("signed in: yes"))) << again.log().constData();
        ASSERT_TRUE(again.shows(QStringLiteral("home"))) << again.log().constData();
        ASSERT_TRUE(again.quit()) << again.log().constData();
    }

    // Another computer, and the password forgotten.
    Desktop desktop;
    QString problem;
    ASSERT_TRUE(desktop.start(&problem)) << problem.toStdString();
    App app(desktop, standin.url());
    ASSERT_TRUE(app.start()) << app.log().constData();
    ASSERT_TRUE(app.shows(QStringLiteral("welcome"))) << app.log().constData();
    app.click(At::centre, At::welcomeSignIn);
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"))) << app.log().constData();
    app.fill(At::centre, At::loginEmail, kEmail);
    app.click(At::loginForgotX, At::loginForgotY);
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword"))) << app.log().constData();
    app.screenshot(QStringLiteral("reset"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword > codeVerification"))) << app.log().constData();

    const QString code = standin.code(QStringLiteral("reset"), kEmail);
    ASSERT_EQ(code.size(), 6) << standin.log().constData();
    app.type(code);
    app.fill(At::centre, At::codeNewPassword, kNewPassword);
    app.fill(At::centre, At::codeRepeat, kNewPassword);
    app.screenshot(QStringLiteral("reset-code"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login > resetPassword > codeVerification > passwordChanged")))
        << app.log().constData();
    app.screenshot(QStringLiteral("password-changed"));

    // Back to the sign-in screen, and in with the new password.
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("welcome > login"))) << app.log().constData();
    app.fill(At::centre, At::loginEmail, kEmail);
    app.fill(At::centre, At::loginPassword, kNewPassword);
    app.screenshot(QStringLiteral("login-new-password"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.shows(QStringLiteral("home"))) << app.log().constData();
    ASSERT_TRUE(app.quit()) << app.log().constData();
}
