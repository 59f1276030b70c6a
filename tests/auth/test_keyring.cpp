// Tokens in a real Secret Service: a keyring daemon on a private session bus, both started and stopped
// by the test, its login collection locked and unlocked as a desktop session does. A locked keyring is
// not an absent session: nobody is signed out on it, and a sign-out made while it is locked is finished
// (the entry removed, its refresh token revoked) once it answers again.

#include "auth/AuthenticationManager.h"

#include "IdentityFixture.h"
#include "test_telemetry_fakes.h"

#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace sv;
using namespace sv::platform::identity;
using sv::test::runTask;

namespace {

const QString kEmail = QStringLiteral("listener@example.com");
const QString kPassword = QStringLiteral("Passw0rd1");
const QByteArray kKeyringPassword = QByteArrayLiteral("keyring-password");

// A session bus of the test's own, with no service that starts on demand (so no unlock prompt can
// appear), and a keyring daemon on it whose login collection is the default one.
class PrivateSecretService {
public:
    static constexpr auto kService = "org.freedesktop.secrets";
    static constexpr auto kPath = "/org/freedesktop/secrets";
    static constexpr auto kInterface = "org.freedesktop.Secret.Service";

    // Starts both; false (with `problem` set) when either does not come up.
    bool start()
    {
        const QString root = m_dir.path();
        for (const char *sub : {"home", "data", "config", "run"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile config(root + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write the bus configuration"));
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(root + QStringLiteral("/run")) +
                     "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();

        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !sv::test::waitUntil([&] { return m_bus.canReadLine(); }, 10000))
            return fail(QStringLiteral("dbus-daemon did not start"));
        m_address = m_bus.readLine().trimmed();
        // Before the first use of the session bus in this process, by Qt and by the secret library alike.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address);
        qputenv("QTKEYCHAIN_BACKEND", "libsecret");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(m_address));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_keyring.setProcessEnvironment(env);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000))
            return fail(QStringLiteral("gnome-keyring-daemon did not start"));
        m_keyring.write(kKeyringPassword); // --unlock reads the login password up to the end of input
        m_keyring.closeWriteChannel();

        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return fail(QStringLiteral("no connection to the private bus"));
        if (!sv::test::waitUntil([&] { return bus.interface()->isServiceRegistered(QLatin1String(kService)).value(); }, 15000))
            return fail(QStringLiteral("the keyring daemon did not take the Secret Service name"));
        if (!sv::test::waitUntil([&] { return !defaultCollection().isEmpty() && !isLocked(); }, 15000))
            return fail(QStringLiteral("the login collection did not come up unlocked"));
        return true;
    }

    void stop()
    {
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    const QString &problem() const { return m_problem; }

    QString defaultCollection() const
    {
        const QDBusMessage reply = call(QLatin1String(kInterface), QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        return path == QLatin1String("/") ? QString() : path;
    }

    bool isLocked() const
    {
        QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kService), defaultCollection(),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    // Locks the login collection, as a desktop does when the screen locks or the session starts
    // without the login password.
    bool lock()
    {
        call(QLatin1String(kInterface), QStringLiteral("Lock"),
             {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(defaultCollection())})});
        return sv::test::waitUntil([&] { return isLocked(); });
    }

    // Unlocks it with the login password, as the desktop's unlock prompt does.
    bool unlock()
    {
        const QDBusMessage opened =
            call(QLatin1String(kInterface), QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (opened.type() != QDBusMessage::ReplyMessage)
            return false;
        QDBusArgument secret;
        secret.beginStructure();
        secret << opened.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << kKeyringPassword
               << QStringLiteral("text/plain");
        secret.endStructure();
        call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"),
             {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(secret)});
        return sv::test::waitUntil([&] { return !isLocked(); });
    }

    // How many items the service holds for "<service>/<key>", locked or not.
    int entries(const QString &service, const QString &key) const
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<QMap<QString, QString>>();
            return true;
        }();
        Q_UNUSED(registered)
        const QDBusMessage reply =
            call(QLatin1String(kInterface), QStringLiteral("SearchItems"),
                 {QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}})});
        int n = 0;
        for (const QVariant &list : reply.arguments())
            n += int(qdbus_cast<QList<QDBusObjectPath>>(list.value<QDBusArgument>()).size());
        return n;
    }

private:
    bool fail(const QString &why)
    {
        m_problem = why;
        return false;
    }

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message);
    }

    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QByteArray m_address;
    QString m_problem;
};

class KeyringTest : public IdentityFixture {
protected:
    static void SetUpTestSuite()
    {
        IdentityFixture::SetUpTestSuite();
        installCrashReporting();
        s_secrets = std::make_unique<PrivateSecretService>();
        s_started = s_secrets->start();
    }

    static void TearDownTestSuite()
    {
        s_secrets->stop();
        s_secrets.reset();
        IdentityFixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_secrets->problem().toStdString();
        IdentityFixture::SetUp();
        ASSERT_FALSE(secrets().isLocked());
        CrashlyticsManager::shared().setClients(std::make_shared<test::RecordingCrashLogClient>(crash),
                                                std::make_shared<test::RecordingErrorEventClient>(crash));
    }

    void TearDown() override
    {
        CrashlyticsManager::shared().setClients(nullptr, nullptr);
        if (secrets().isLocked())
            secrets().unlock();
        runTask(keychain().clear()); // nothing left for the next test
        keychain().setSignOutPending(false);
    }

    static PrivateSecretService &secrets() { return *s_secrets; }

    // The application's store as each run makes it: the keyring entry, the pending mark in the
    // settings.
    std::unique_ptr<KeychainTokenStore> newKeychain()
    {
        return std::make_unique<KeychainTokenStore>(kService, kKey, &defaults);
    }
    KeychainTokenStore &keychain()
    {
        if (!m_keychain)
            m_keychain = newKeychain();
        return *m_keychain;
    }
    int entries() const { return secrets().entries(kService, kKey); }

    // One run of the application's sign-in side: a manager with its own client and keychain store.
    std::unique_ptr<AuthenticationManager> launch()
    {
        return std::make_unique<AuthenticationManager>(
            configuration, std::make_unique<IdentityClient>(config(), newKeychain(), std::make_unique<DesktopUrlOpener>()));
    }

    int revocationsOf(const QString &refreshToken) const
    {
        int n = 0;
        for (const auto &r : standin().requests(QStringLiteral("/identity/"))) {
            if (r.header(QStringLiteral("x-amz-target")).endsWith(QLatin1String(".RevokeToken")) &&
                r.json().value(QStringLiteral("Token")).toString() == refreshToken)
                ++n;
        }
        return n;
    }

    inline static const QString kService = QStringLiteral("io.sonvale.identity.test");
    inline static const QString kKey = QStringLiteral("keyring-test-session");
    inline static std::unique_ptr<PrivateSecretService> s_secrets;
    inline static bool s_started = false;

    sv::test::LogCapture logs;
    sv::test::TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService configuration{defaults};
    test::CrashJournal crash;
    std::unique_ptr<KeychainTokenStore> m_keychain;
};

TokenSet someTokens()
{
    return {QStringLiteral("id-1"), QStringLiteral("access-1"), QStringLiteral("refresh-1"),
            QDateTime::currentDateTimeUtc().addSecs(3600)};
}

} // namespace

TEST_F(KeyringTest, LockedKeyringIsNeitherAnEntryNorNoEntry)
{
    KeychainTokenStore &store = keychain();
    const auto nothing = runTask(store.load());
    ASSERT_TRUE(nothing.ok()) << nothing.error().text().toStdString();
    EXPECT_FALSE(nothing.value());

    ASSERT_TRUE(runTask(store.save(someTokens())));
    ASSERT_FALSE(store.isMemoryOnly()) << "the keyring did not take the entry";
    EXPECT_EQ(entries(), 1);

    // Locked: the entry is there but cannot be read. That is an unreadable store, not "no entry", and
    // a delete that cannot happen is not reported as done.
    ASSERT_TRUE(secrets().lock());
    const auto locked = runTask(store.load());
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error().kind, IdentityError::Kind::Storage);
    EXPECT_FALSE(locked.error().rejectsSession());
    EXPECT_FALSE(runTask(store.clear()));
    EXPECT_EQ(entries(), 1);

    // Unlocked again: the entry reads, and goes when cleared.
    ASSERT_TRUE(secrets().unlock());
    const auto back = runTask(store.load());
    ASSERT_TRUE(back.ok() && back.value()) << (back.ok() ? "no entry" : back.error().text().toStdString());
    EXPECT_EQ(back.value()->refreshToken, QStringLiteral("refresh-1"));
    EXPECT_TRUE(runTask(store.clear()));
    EXPECT_EQ(entries(), 0);

    // Locked with no entry: whether one is there cannot be told either.
    ASSERT_TRUE(secrets().lock());
    EXPECT_EQ(runTask(store.load()).error().kind, IdentityError::Kind::Storage);
    ASSERT_TRUE(secrets().unlock());
    EXPECT_TRUE(runTask(store.load()).ok());
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(QLatin1String("refresh-1")) || line.contains(QLatin1String("access-1"))) << line.toStdString();
}

TEST_F(KeyringTest, SignOutWhileLockedIsFinishedWhenTheKeyringAnswersAgain)
{
    addUser(kEmail, kPassword);
    auto manager = launch();
    ASSERT_EQ(runTask(manager->signIn(kEmail, kPassword)), true);
    configuration.setUserEmail(kEmail);
    const auto stored = runTask(keychain().load());
    ASSERT_TRUE(stored.ok() && stored.value());
    const QString refreshToken = stored.value()->refreshToken;

    // The next launch finds the keyring locked: the session check fails, but nobody is signed out and
    // nothing is wiped.
    ASSERT_TRUE(secrets().lock());
    manager = launch();
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::offline());
    EXPECT_TRUE(configuration.isUserSignedIn());
    EXPECT_EQ(configuration.userEmail(), kEmail);
    EXPECT_EQ(entries(), 1);
    EXPECT_FALSE(logs.contains(QStringLiteral("Signed out")));

    // The listener signs out while it is still locked: signed out here at once; the entry stays, and
    // its refresh token (never read) is not revoked yet.
    runTask(manager->signOut());
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_TRUE(configuration.userEmail().isEmpty());
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(revocationsOf(refreshToken), 0);
    EXPECT_TRUE(keychain().signOutPending());
    configuration.setIsUserSignedIn(true); // even with the flag set, the entry is no session
    EXPECT_FALSE(runTask(manager->fetchToken()));
    configuration.setIsUserSignedIn(false);

    // A launch while still locked: still signed out, still waiting.
    manager = launch();
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::signedOut());
    EXPECT_EQ(entries(), 1);
    EXPECT_EQ(revocationsOf(refreshToken), 0);

    // Unlocked: the next launch finds no session, removes the entry and revokes its refresh token.
    ASSERT_TRUE(secrets().unlock());
    manager = launch();
    EXPECT_EQ(runTask(manager->validateSession()), ServiceError::signedOut());
    EXPECT_FALSE(configuration.isUserSignedIn());
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(revocationsOf(refreshToken), 1);
    EXPECT_FALSE(keychain().signOutPending());
    EXPECT_EQ(countOperation(QStringLiteral("InitiateAuth"), QStringLiteral("REFRESH_TOKEN_AUTH")), 0);
    UserPoolClient client(config());
    const auto reuse = runTask(client.refresh(refreshToken));
    ASSERT_FALSE(reuse.ok()) << "the refresh token still works";
    EXPECT_EQ(reuse.error().name, QStringLiteral("NotAuthorizedException"));

    // A sign-in afterwards is stored as usual.
    ASSERT_EQ(runTask(manager->signIn(kEmail, kPassword)), true);
    EXPECT_EQ(entries(), 1);
    manager = launch();
    EXPECT_EQ(runTask(manager->validateSession()), true);
    for (const QString &line : logs.lines())
        EXPECT_FALSE(line.contains(refreshToken)) << line.toStdString();
}
