/*
 * Starts a chain of helper processes, signs a listener in, then runs the program among them and
 * drives it. start() takes its steps in a fixed order, each leaving what later ones read: the bus
 * address, the display, the port. environment() and launch() turn these into the child's
 * variables, so launch() and the window, sound and media calls belong after a start() that
 * returned an empty text. Waiting is polling on the event loop, which needs a QCoreApplication,
 * while Child::read() gathers output in a buffer. The order in which the members are declared
 * decides the order in which everything ends.
 */
#pragma once

// A desktop of its own for the real binary, signed in: a private session bus with the desktop's keyring
// on it, a private X server, the stand-in services on a free loopback port, and a listener signed in as
// the application signs in (the identity client, the tokens in the keyring, "signed in" in the
// application's settings file), so the program finds the session as on any later launch. Used by the
// end-to-end tests and the UI benchmark; header only, no test framework.
//
// This process joins the private bus (DBUS_SESSION_BUS_ADDRESS is set before its first use), so the
// session bus it talks to afterwards is the program's.

#include "auth/AuthenticationManager.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "services/ConfigurationService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace sv::e2e {

// Runs the event loop until `done` holds or `timeoutMs` pass; returns `done()`.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The condition is asked once more at the deadline, so one that came true since the check
        // in the loop head still counts.
        if (deadline.hasExpired())
            return done();
        // A nested loop of 20 ms lets sockets, D-Bus and process notifications be delivered
        // between two checks; a plain sleep would hold back the very events `done` waits for.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs an asynchronous task to its end on the event loop.
template<typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> result;
    [&]() -> QCoro::Task<> { result = co_await std::move(task); }();
    waitFor([&] { return result.has_value(); }, 60000);
    // A task still unfinished after 60 seconds gives a default-constructed T, so T needs a default
    // constructor and a caller can't tell a time-out from a task that returned that same value.
    return result.value_or(T{});
}

// A child process, ended (terminated, then killed) with its owner.
struct Child {
    QProcess process;
    QByteArray output;
    ~Child() { stop(); }
    void stop()
    {
        // Makes a second call harmless, and also the destructor of a child that was never started.
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        // These waits block without running the event loop: up to 10 seconds for a polite end,
        // then up to 5 more after the kill.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QByteArray read()
    {
        // readAll() hands out each byte once, so the text is added to `output` and the whole of it
        // returned. A caller polling for a word finds it even when it arrived in two pieces. Only
        // the process's current read channel is read: standard output, unless the channels are
        // merged.
        output += process.readAll();
        return output;
    }
};

// What a short helper program printed, or nothing when it failed.
inline std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    // Blocks the caller for up to 15 seconds without running the event loop. A program that can't
    // be started fails here too, and one that overruns is killed when `p` goes out of scope.
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Meant for one instance per process: Qt keeps the connection made by the first sessionBus() call,
// so a second desktop would change the environment variable while this process went on talking to
// the first bus.
class SignedInDesktop {
public:
    inline static const QString kEmail = QStringLiteral("listener@example.org");
    inline static const QString kPassword = QStringLiteral("Passw0rd1");

    // Starts everything and signs the listener in; an empty text, or what went wrong.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        for (const char *sub : {"home", "data", "config", "cache", "run"})
            QDir().mkpath(path(sub));
        // A runtime directory has to be private to its user (mode 0700), and the bus socket is
        // created in it as well.
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (auto step : {&SignedInDesktop::startBus, &SignedInDesktop::startKeyring, &SignedInDesktop::startX,
                          &SignedInDesktop::startStandin, &SignedInDesktop::signIn}) {
            const QString problem = (this->*step)();
            if (!problem.isEmpty())
                return problem;
        }
        return {};
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_port); }
    QString wavFile() const { return path("out.wav"); }

    QProcessEnvironment environment() const
    {
        // Built afresh at each call from the current members, so a step sees only what earlier
        // steps have filled in.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        // Without this a toolkit could prefer the Wayland session of the person running the tests
        // over the private X server.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The keyring is started before the X server. Until there is a private display the
        // inherited DISPLAY is taken out, so nothing opens on the real one.
        if (m_display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    // The program on this desktop, its sound into the WAV file, every service address at the stand-in.
    bool launch(const QString &binary, const QStringList &extra = {})
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTKEYCHAIN_BACKEND"), QStringLiteral("libsecret"));
        env.insert(QStringLiteral("SONVALE_AUDIO_OUTPUT"), QStringLiteral("wav:") + wavFile());
        const QString base = baseUrl();
        env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), base);
        env.insert(QStringLiteral("SONVALE_IDENTITY_ENDPOINT"), base + QStringLiteral("/identity/"));
        env.insert(QStringLiteral("SONVALE_IDENTITY_WEBDOMAIN"), QStringLiteral("127.0.0.1:") + QString::number(m_port));
        env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), base + QStringLiteral("/analytics/batch"));
        env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), base + QStringLiteral("/crashlog/upload"));
        env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), base + QStringLiteral("/errors/1"));
        env.insert(QStringLiteral("SONVALE_WEB_FEEDBACKURL"), base + QStringLiteral("/feedback"));
        // Each entry is NAME=value and is applied last, so it can override any variable set above.
        // Only the first equals sign splits: "A=b=c" sets A to "b=c".
        for (const QString &pair : extra)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        app.process.setProcessEnvironment(env);
        // Puts standard error into the same stream, so appSaid() also finds messages that are
        // logged there.
        app.process.setProcessChannelMode(QProcess::MergedChannels);
        app.process.start(binary, {});
        // True means only that the process is running; its window may come later, so callers poll
        // windowId().
        return app.process.waitForStarted(10000);
    }

    // Searches everything kept since the start, so once a text has been seen the answer stays true
    // and the call can serve as a waitFor() condition.
    bool appSaid(const char *text) { return app.read().contains(text); }

    std::optional<QString> windowId() const
    {
        const auto out = runTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                             QStringLiteral("--name"), QStringLiteral("Sonvale")},
                                 environment());
        // xdotool exits with an error when nothing matches, so a window that isn't there yet and a
        // failed call both come back as nothing. With several matches, one to a line, the first is
        // taken.
        if (!out || out->trimmed().isEmpty())
            return std::nullopt;
        return QString::fromLatin1(out->trimmed().split('\n').first());
    }

    // xdotool on the window (focused first for keys).
    bool xdo(const QStringList &arguments) const { return runTool(QStringLiteral("xdotool"), arguments, environment()).has_value(); }
    bool key(const char *name) const
    {
        const auto id = windowId();
        // The key command names no window, so the key goes to whichever window has the focus;
        // --sync holds back until the focus has really moved.
        return id && xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *id}) &&
               xdo({QStringLiteral("key"), QString::fromLatin1(name)});
    }
    bool click(int x, int y) const
    {
        const auto id = windowId();
        // One xdotool run carries out both commands in order, so the click lands where the pointer
        // was just put. The coordinates count from the window's top left corner.
        return id && xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), *id, QString::number(x), QString::number(y),
                          QStringLiteral("click"), QStringLiteral("1")});
    }

    // The window as the X server shows it, saved as `file`.
    QImage screenshot(const QString &file) const
    {
        const auto id = windowId();
        if (!id)
            return {};
        // import doesn't create folders, so the parent of `file` is made first. Any failure gives
        // a null image.
        QDir().mkpath(QFileInfo(file).path());
        if (!runTool(QStringLiteral("import"), {QStringLiteral("-window"), *id, file}, environment()))
            return {};
        return QImage(file);
    }

    // The WAV sink's file: its size, and the loudness (RMS) of its last second (32-bit float stereo).
    qint64 wavBytes() const { return QFileInfo(wavFile()).size(); }
    // Left and right samples go into one sum, so the result is a single loudness for both
    // channels. It is 0 while the file is missing or holds no sound yet.
    double recentRms() const
    {
        QFile f(wavFile());
        // 44 bytes of WAV header and at least one stereo frame of two 4-byte floats.
        if (!f.open(QIODevice::ReadOnly) || f.size() < 44 + 8)
            return 0;
        const qint64 samples = (f.size() - 44) / 4;
        // An even number of samples, at most one second: 48000 frames of 2. A file of 1,000,044
        // bytes holds 250,000 samples; 96,000 are taken, and the read starts at byte 44 + 154,000
        // * 4 = 616,044.
        const qint64 count = std::min<qint64>(samples & ~qint64(1), 48000 * 2);
        f.seek(44 + (samples - count) * 4);
        const QByteArray data = f.read(count * 4);
        double sum = 0;
        for (qint64 i = 0; i < data.size() / 4; ++i) {
            float v;
            // Copied out because the bytes of a QByteArray may not be read through a float pointer
            // under the language's aliasing rules.
            std::memcpy(&v, data.constData() + i * 4, 4);
            sum += double(v) * double(v);
        }
        // Divides by what was really read, which can be less than was asked for.
        return data.isEmpty() ? 0 : std::sqrt(sum / double(data.size() / 4));
    }

    // A property of the program's media session (org.mpris.MediaPlayer2.Player).
    QVariant mpris(const char *property) const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.sonvale"),
                                                          QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QString::fromLatin1(property);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        // Get wraps the value in a D-Bus variant, hence the second unwrapping. An error reply
        // holds no such variant, so the result is then an invalid QVariant.
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

private:
    QString startBus()
    {
        QFile config(path("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        // The socket gets a name of the daemon's choosing inside the run folder, which is why the
        // address has to be read back from its output. The policy lets any client own any name, as
        // the keyring and the program need to.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(path("run")) +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // --nofork keeps the daemon as the direct child, so that ending m_bus ends the bus itself.
        m_bus.process.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                            QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                            QStringLiteral("--print-address=1")});
        if (!m_bus.process.waitForStarted(5000) || !waitFor([&] { return m_bus.process.canReadLine(); }, 10000))
            return QStringLiteral("dbus-daemon did not start");
        m_busAddress = QString::fromLatin1(m_bus.process.readLine().trimmed());
        // Before this process first uses the session bus, through Qt and the secret library alike.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toLatin1());
        // This process writes the tokens itself in signIn(), so it must use the same keychain
        // backend that launch() sets for the program.
        qputenv("QTKEYCHAIN_BACKEND", "libsecret");
        return {};
    }

    QString startKeyring()
    {
        // With the temporary home and data folders in its environment, the daemon keeps its
        // keyring files there and leaves the user's own alone.
        m_keyring.process.setProcessEnvironment(environment());
        m_keyring.process.start(QStringLiteral("gnome-keyring-daemon"),
                                {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.process.waitForStarted(5000))
            return QStringLiteral("gnome-keyring-daemon did not start");
        m_keyring.process.write("keyring-password"); // --unlock reads the login password up to the end of input
        m_keyring.process.closeWriteChannel();
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return QStringLiteral("no connection to the private bus");
        const bool named = waitFor([&] {
            return session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        }, 15000);
        // Owning the bus name doesn't yet mean that there is a keyring to store into. ReadAlias
        // answers "/" as long as no collection is the default one, so it is asked until a real
        // path comes back.
        const bool unlocked = named && waitFor([&] {
            QDBusMessage alias = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                                QStringLiteral("/org/freedesktop/secrets"),
                                                                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
            alias << QStringLiteral("default");
            const QDBusMessage reply = session.call(alias);
            return reply.type() == QDBusMessage::ReplyMessage &&
                   reply.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/");
        }, 15000);
        return unlocked ? QString() : QStringLiteral("the keyring's login collection did not come up");
    }

    QString startX()
    {
        // With -displayfd the server picks a free display number itself and writes it to standard
        // output once it is ready, so parallel runs don't collide. An output of "99" and a newline
        // becomes ":99".
        m_x.process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                   QStringLiteral("0"), QStringLiteral("800x900x24"), QStringLiteral("-nolisten"),
                                                   QStringLiteral("tcp")});
        if (!m_x.process.waitForStarted(5000) || !waitFor([&] { return m_x.read().contains('\n'); }, 15000))
            return QStringLiteral("Xvfb did not start");
        m_display = QStringLiteral(":") + QString::fromLatin1(m_x.output.trimmed());
        return {};
    }

    QString startStandin()
    {
        const QString resources = qEnvironmentVariable("SONVALE_RESOURCES");
        m_standin.process.setReadChannel(QProcess::StandardOutput);
        m_standin.process.start(qEnvironmentVariable("SONVALE_STANDIN"),
                                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--media"),
                                 resources + QStringLiteral("/standin-media"), QStringLiteral("--resources"), resources});
        if (!m_standin.process.waitForStarted(5000) || !waitFor([&] { return m_standin.read().contains('\n'); }, 15000) ||
            !m_standin.output.startsWith("LISTENING "))
            return QStringLiteral("the stand-in did not start");
        // "LISTENING " is 10 characters long. In "LISTENING 40123" the newline follows at index
        // 15, so 15 - 10 = 5 characters are taken and the port is 40123.
        m_port = m_standin.output.mid(10, m_standin.output.indexOf('\n') - 10).trimmed().toInt();
        return {};
    }

    QString signIn()
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/__standin/identity/users")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject user{{QStringLiteral("email"), kEmail}, {QStringLiteral("password"), kPassword}};
        QNetworkReply *reply = network.post(request, QJsonDocument(user).toJson(QJsonDocument::Compact));
        waitFor([&] { return reply->isFinished(); }, 15000);
        const bool created = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!created)
            return QStringLiteral("the stand-in did not take the account");

        auto identity = platform::identity::IdentityConfig::fromBuildSettings();
        // The address overrides made in launch() reach only the child's environment, so the same
        // two values are set here by hand.
        identity.endpoint = QUrl(baseUrl() + QStringLiteral("/identity/"));
        identity.webDomain = QStringLiteral("127.0.0.1:") + QString::number(m_port);
        // Named in full because XDG_CONFIG_HOME is changed only for children, not for this
        // process. It has to be the file the program opens under its own XDG_CONFIG_HOME, or the
        // program would start signed out.
        platform::UserDefaults defaults(path("config") + QStringLiteral("/sonvale/sonvale-defaults.conf"));
        const platform::InstallGuard<platform::UserDefaults> standard(defaults); // the keyring store's
        ConfigurationService configuration(defaults);
        AuthenticationManager auth(configuration, std::make_unique<platform::identity::IdentityClient>(
                                                      identity, std::make_unique<platform::identity::KeychainTokenStore>(),
                                                      std::make_unique<platform::identity::DesktopUrlOpener>()));
        // Only an error ends the sign-in here. An answer of false, which means that a further step
        // is left, passes this test and is caught by the wait on the settings below.
        if (!runTask(auth.signIn(kEmail, kPassword)))
            return QStringLiteral("the sign-in failed");
        // The settings are written once the sign-in's answers are in.
        return waitFor([&] { return configuration.isUserSignedIn(); }, 15000) ? QString()
                                                                               : QStringLiteral("not signed in after the sign-in");
    }

    QTemporaryDir m_dir;
    Child m_standin, m_bus, m_keyring, m_x;
    QString m_busAddress;
    QString m_display;
    // 0 until startStandin() has read the port; baseUrl() is of no use before that.
    int m_port = 0;

public:
    // The program; it ends before everything it stands on.
    Child app;
};

} // namespace sv::e2e
