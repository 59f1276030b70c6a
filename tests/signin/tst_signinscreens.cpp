// Qt Quick tests of the signed-out screens on the offscreen platform: the real view models over the
// application's composition root (offline audio, no bus, a private home), a backend that holds, fails
// or is gone as each test asks, and a hand-moved clock. Screens are grabbed into the build's
// screenshots folder.

#include "QuickTest.h"

#include "app/CompositionRoot.h"
#include "app/QmlTypes.h"
#include "appcore/Router.h"
#include "platform/BuildSettings.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"

#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_SignInPlugin)

namespace {

class NoBrowser final : public sv::platform::identity::UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

} // namespace

// Every service address of the run leads here. "hold": requests are read and never answered; "fail":
// each is answered with a server error; "offline": nothing listens.
class TestBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)

public:
    explicit TestBackend(QObject *parent = nullptr) : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost);
        m_port = m_server.serverPort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    const QString &mode() const { return m_mode; }
    int requests() const { return m_requests; }

    void setMode(const QString &mode)
    {
        if (mode == m_mode)
            return;
        m_mode = mode;
        if (mode == QLatin1String("offline"))
            m_server.close();
        else if (!m_server.isListening())
            m_server.listen(QHostAddress::LocalHost, m_port);
        Q_EMIT modeChanged();
    }

    // Drops every connection the backend holds, so that each test starts with the client's
    // connections to it free.
    Q_INVOKABLE void release()
    {
        const auto sockets = findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets) {
            m_buffers.remove(socket);
            socket->abort();
            socket->deleteLater();
        }
    }

Q_SIGNALS:
    void modeChanged();
    void requestsChanged();

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // One request per connection is enough here; its body is not read.
        buffer.clear();
        ++m_requests;
        Q_EMIT requestsChanged();
        if (m_mode == QLatin1String("fail")) {
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    QString m_mode = QStringLiteral("hold");
    int m_requests = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The application's router as the tests set and read it: the screens' view models navigate on it.
class RouterProbe : public QObject {
    Q_OBJECT
    // The stack's route names, "welcome > login".
    Q_PROPERTY(QString stack READ stack NOTIFY stackChanged)
    // The top element as QML sees it.
    Q_PROPERTY(QVariantMap top READ top NOTIFY stackChanged)

public:
    explicit RouterProbe(sv::Router &router) : m_router(router)
    {
        connect(&router, &sv::Router::pathsChanged, this, &RouterProbe::stackChanged);
    }

    QString stack() const
    {
        QStringList names;
        for (const sv::Route &route : m_router.paths())
            names << route.name();
        return names.join(QStringLiteral(" > "));
    }
    QVariantMap top() const { return m_router.paths().isEmpty() ? QVariantMap() : m_router.paths().last().toVariant(); }

    // Sets the stack at once to the routes named.
    Q_INVOKABLE void reset(const QStringList &names)
    {
        QList<sv::Route> paths;
        for (const QString &name : names)
            paths << sv::Route::make(*sv::Route::kindFromName(name));
        m_router.setPaths(paths);
    }
    // A secret for a route made by a test, as a view model holds one.
    Q_INVOKABLE int hold(const QString &secret) { return m_router.credentials().hold(secret); }

Q_SIGNALS:
    void stackChanged();

private:
    sv::Router &m_router;
};

class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QuickTestSetup::applicationAvailable();
        m_backend = std::make_unique<TestBackend>();
        const QByteArray url = m_backend->url().toUtf8();
        for (const auto &[name, path] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"SONVALE_BACKEND_BASEURL", ""},
                 {"SONVALE_IDENTITY_ENDPOINT", "/identity/"},
                 {"SONVALE_ANALYTICS_ENDPOINT", "/analytics/batch"},
                 {"SONVALE_CRASHLOG_ENDPOINT", "/crashlog/upload"},
                 {"SONVALE_ERRORS_ENDPOINT", "/errors/1"}})
            qputenv(name, url + path);
        qputenv("SONVALE_IDENTITY_WEBDOMAIN", url.mid(int(strlen("http://"))));
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            qputenv(name, QFile::encodeName(m_home.path()));
        sv::platform::BuildSettings::reload();

        sv::RootEnvironment environment;
        environment.settingsFile = m_home.filePath(QStringLiteral("settings.conf"));
        environment.audioOutput = QStringLiteral("offline");
        environment.cacheDirectory = m_home.filePath(QStringLiteral("media"));
        environment.imageCacheDirectory = m_home.filePath(QStringLiteral("images"));
        environment.bus = QDBusConnection(QStringLiteral("no bus"));
        environment.makeIdentityClient = [] {
            return std::make_unique<sv::platform::identity::IdentityClient>(
                sv::platform::identity::IdentityConfig::fromBuildSettings(),
                std::make_unique<sv::platform::identity::MemoryTokenStore>(), std::make_unique<NoBrowser>());
        };
        sv::platform::UserDefaults::setStandard(nullptr);
        m_root = std::make_unique<sv::CompositionRoot>(std::move(environment));
        m_router = std::make_unique<RouterProbe>(m_root->router());
        sv::registerSharedManagers();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "TestBackend", m_backend.get());
        qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "RouterProbe", m_router.get());
    }

    void cleanupTestCase()
    {
        m_router.reset();
        m_root.reset();
        QuickTestSetup::cleanupTestCase();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<RouterProbe> m_router;
    std::unique_ptr<sv::CompositionRoot> m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(authscreens, Setup)

#include "tst_signinscreens.moc"
