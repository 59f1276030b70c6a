// The real binary, signed in, on a private X server and a private session bus with a keyring, against
// the stand-in services, driven as a person would: the player screen appears and the music starts
// after the start-up actions (the WAV sink hears it), Space stops it and the media session says
// "Paused", Up and Down move the volume, and a sleep timer of 5 minutes counts down on the bar.
// Screenshots of the window go to the build's screenshots folder ("player-e2e-*.png").
//
// The listener signs in as the application does (the identity client and the desktop's keyring) before
// the program starts; the program finds the session there, as on any later launch.

#include "TestSupport.h"

#include "auth/AuthenticationManager.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "services/ConfigurationService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

using namespace sv;
using sv::test::runTask;
using sv::test::waitUntil;

namespace {

const QString kEmail = QStringLiteral("listener@example.org");
const QString kPassword = QStringLiteral("Passw0rd1");

// A child process ended with the test.
struct Child {
    QProcess process;
    QByteArray output;
    ~Child() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QByteArray read()
    {
        output += process.readAll();
        return output;
    }
};

// What a short helper program gave back, or nothing when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

class PlayerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *sub : {"home", "data", "config", "cache", "run"})
            QDir().mkpath(path(sub));
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        startBus();
        startKeyring();
        startX();
        signIn();
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A session bus of the test's own; this process uses it too (the keyring, the media session).
    void startBus()
    {
        QFile config(path("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(path("run")) +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        bus.process.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                          QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                          QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus.process.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return bus.process.canReadLine(); }, 10000));
        busAddress = QString::fromLatin1(bus.process.readLine().trimmed());
        // Before this process first uses the session bus, through Qt and the secret library alike.
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toLatin1());
        qputenv("QTKEYCHAIN_BACKEND", "libsecret");
    }

    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        else
            env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

    // The desktop's keyring on that bus, its login collection unlocked.
    void startKeyring()
    {
        keyring.process.setProcessEnvironment(baseEnvironment());
        keyring.process.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                                      QStringLiteral("--components=secrets")});
        ASSERT_TRUE(keyring.process.waitForStarted(5000));
        keyring.process.write("keyring-password");
        keyring.process.closeWriteChannel();
        QDBusConnection session = QDBusConnection::sessionBus();
        ASSERT_TRUE(session.isConnected());
        ASSERT_TRUE(waitUntil([&] { return session.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(); },
                              15000));
        ASSERT_TRUE(waitUntil([&] {
            QDBusMessage alias = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                                QStringLiteral("/org/freedesktop/secrets"),
                                                                QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
            alias << QStringLiteral("default");
            const QDBusMessage reply = session.call(alias);
            return reply.type() == QDBusMessage::ReplyMessage &&
                   reply.arguments().value(0).value<QDBusObjectPath>().path() != QLatin1String("/");
        }, 15000));
    }

    void startX()
    {
        x.process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("800x900x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        ASSERT_TRUE(x.process.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return x.read().contains('\n'); }, 15000));
        display = QStringLiteral(":") + QString::fromLatin1(x.output.trimmed());
    }

    platform::identity::IdentityConfig identity() const
    {
        auto c = platform::identity::IdentityConfig::fromBuildSettings();
        c.endpoint = QUrl(standin.baseUrl() + QStringLiteral("/identity/"));
        c.webDomain = QStringLiteral("127.0.0.1:") + QString::number(standin.port());
        return c;
    }

    // The listener's account at the stand-in, signed in as the application signs in: the tokens in
    // the keyring, "signed in" in the application's settings file.
    void signIn()
    {
        const QJsonObject user{{QStringLiteral("email"), kEmail}, {QStringLiteral("password"), kPassword}};
        standin.post(QStringLiteral("/__standin/identity/users"), QJsonDocument(user).toJson(QJsonDocument::Compact));
        platform::UserDefaults defaults(path("config") + QStringLiteral("/sonvale/sonvale-defaults.conf"));
        const platform::InstallGuard<platform::UserDefaults> standard(defaults); // the keyring store's
        ConfigurationService configuration(defaults);
        AuthenticationManager auth(configuration, std::make_unique<platform::identity::IdentityClient>(
                                                      identity(), std::make_unique<platform::identity::KeychainTokenStore>(),
                                                      std::make_unique<platform::identity::DesktopUrlOpener>()));
        ASSERT_TRUE(runTask(auth.signIn(kEmail, kPassword)));
        sv::test::settle();
        ASSERT_TRUE(configuration.isUserSignedIn());
    }

    void launch()
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTKEYCHAIN_BACKEND"), QStringLiteral("libsecret"));
        env.insert(QStringLiteral("SONVALE_AUDIO_OUTPUT"), QStringLiteral("wav:") + path("out.wav"));
        const QString base = standin.baseUrl();
        env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), base);
        env.insert(QStringLiteral("SONVALE_IDENTITY_ENDPOINT"), base + QStringLiteral("/identity/"));
        env.insert(QStringLiteral("SONVALE_IDENTITY_WEBDOMAIN"), QStringLiteral("127.0.0.1:") + QString::number(standin.port()));
        env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), base + QStringLiteral("/analytics/batch"));
        env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), base + QStringLiteral("/crashlog/upload"));
        env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), base + QStringLiteral("/errors/1"));
        env.insert(QStringLiteral("SONVALE_WEB_FEEDBACKURL"), base + QStringLiteral("/feedback"));
        app.process.setProcessEnvironment(env);
        app.process.setProcessChannelMode(QProcess::MergedChannels);
        app.process.start(qEnvironmentVariable("SONVALE_BINARY"), {});
        ASSERT_TRUE(app.process.waitForStarted(10000));
    }

    bool appSaid(const char *text) { return app.read().contains(text); }

    std::optional<QString> windowId()
    {
        const auto out = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--name"), QStringLiteral("Sonvale")},
                             baseEnvironment());
        if (!out || out->trimmed().isEmpty())
            return std::nullopt;
        return QString::fromLatin1(out->trimmed().split('\n').first());
    }

    bool key(const char *name)
    {
        const auto id = windowId();
        if (!id)
            return false;
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), *id}, baseEnvironment());
        return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(name)}, baseEnvironment()).has_value();
    }

    bool click(int x, int y)
    {
        const auto id = windowId();
        if (!id)
            return false;
        return run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), *id, QString::number(x),
                                               QString::number(y), QStringLiteral("click"), QStringLiteral("1")},
                   baseEnvironment())
            .has_value();
    }

    // The window as the X server shows it, kept in the screenshots folder.
    QImage screenshot(const QString &name)
    {
        const auto id = windowId();
        if (!id)
            return {};
        const QString file = QStringLiteral(SONVALE_SCREENSHOTS_DIR) + QStringLiteral("/player-e2e-") + name + QStringLiteral(".png");
        QDir().mkpath(QStringLiteral(SONVALE_SCREENSHOTS_DIR));
        if (!run(QStringLiteral("import"), {QStringLiteral("-window"), *id, file}, baseEnvironment()))
            return {};
        return QImage(file);
    }

    // Size of the WAV sink's file and the loudness (RMS) of its last second.
    qint64 wavBytes() const { return QFileInfo(path("out.wav")).size(); }
    double recentRms() const
    {
        QFile f(path("out.wav"));
        if (!f.open(QIODevice::ReadOnly) || f.size() < 44 + 8)
            return 0;
        const qint64 samples = (f.size() - 44) / 4;
        const qint64 count = std::min<qint64>(samples & ~qint64(1), 48000 * 2);
        f.seek(44 + (samples - count) * 4);
        const QByteArray data = f.read(count * 4);
        double sum = 0;
        for (qint64 i = 0; i < data.size() / 4; ++i) {
            float v;
            std::memcpy(&v, data.constData() + i * 4, 4);
            sum += double(v) * double(v);
        }
        return data.isEmpty() ? 0 : std::sqrt(sum / double(data.size() / 4));
    }

    QVariant mpris(const char *property)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.mpris.MediaPlayer2.sonvale"),
                                                          QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QString::fromLatin1(property);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QTemporaryDir dir;
    sv::test::Standin standin;
    Child bus, keyring, x, app;
    QString busAddress;
    QString display;
};

} // namespace

TEST_F(PlayerEndToEnd, ASignedInListenerHearsTheSoundscapeAndUsesTheKeys)
{
    launch();
    // The stored session takes the listener to the player; the start-up actions start the music.
    ASSERT_TRUE(waitUntil([&] { return appSaid("sonvale configuration completed"); }, 60000)) << app.output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return mpris("PlaybackStatus").toString() == QLatin1String("Playing"); }, 30000))
        << app.read().toStdString();
    const qint64 before = wavBytes();
    ASSERT_TRUE(waitUntil([&] { return wavBytes() > before + 48000 * 8 && recentRms() > 0.01; }, 30000))
        << "rms " << recentRms();
    EXPECT_FALSE(screenshot(QStringLiteral("playing")).isNull());

    // Space stops the music; the desktop's media session says so.
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(waitUntil([&] { return mpris("PlaybackStatus").toString() == QLatin1String("Paused"); }, 15000));
    ASSERT_TRUE(waitUntil([&] { return recentRms() < 0.001; }, 15000)) << "rms " << recentRms();
    EXPECT_FALSE(screenshot(QStringLiteral("stopped")).isNull());

    // Space again, then the volume keys.
    ASSERT_TRUE(key("space"));
    ASSERT_TRUE(waitUntil([&] { return mpris("PlaybackStatus").toString() == QLatin1String("Playing"); }, 15000));
    const double volume = mpris("Volume").toDouble();
    ASSERT_TRUE(key("Down"));
    ASSERT_TRUE(waitUntil([&] { return mpris("Volume").toDouble() < volume - 0.01; }, 10000)) << mpris("Volume").toDouble();
    const double lowered = mpris("Volume").toDouble();
    ASSERT_TRUE(key("Up"));
    ASSERT_TRUE(waitUntil([&] { return mpris("Volume").toDouble() > lowered + 0.01; }, 10000)) << mpris("Volume").toDouble();

    // T opens the sleep timer at 5 minutes; Start runs it and the bar counts down.
    ASSERT_TRUE(key("t"));
    QImage panel, previous;
    ASSERT_TRUE(waitUntil([&] {
        previous = panel;
        panel = screenshot(QStringLiteral("timer"));
        // The panel's dark card fills the middle of the window, and it has stopped moving in.
        return !panel.isNull() && qGray(panel.pixel(250, 300)) < 45 && panel == previous;
    }, 15000));
    // Start sits at the bottom right of the 300 x 300 panel in the middle of the window.
    ASSERT_TRUE(click(350, 518));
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
    ASSERT_TRUE(waitUntil([&] {
        const QImage image = screenshot(QStringLiteral("timer-running"));
        return !image.isNull() && counting(image);
    }, 15000));
    ASSERT_TRUE(key("t")); // T again closes the panel; the countdown stays on the bar
    ASSERT_TRUE(waitUntil([&] {
        const QImage image = screenshot(QStringLiteral("timer-countdown"));
        return !image.isNull() && qGray(image.pixel(250, 300)) > 45 && counting(image);
    }, 15000));

    app.process.terminate();
    EXPECT_TRUE(app.process.waitForFinished(15000));
}
