// Qt Quick tests of the signed-out screens on the offscreen platform: the screens' module and the Core
// module over the real view models and the managers they use (offline audio, media controls without a
// bus, a private home), a backend that holds, fails or is gone as each test asks, and a hand-moved
// clock. Screens are grabbed into the build's screenshots folder.

#include "QuickTest.h"

#include "FakePlaybackService.h"
#include "RequestCounter.h"

#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "audio/engine/Engine.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "auth/AuthenticationManager.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/PathMonitor.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/TaskManager.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"
#include "services/device/NetworkMonitorService.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QQmlEngine>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_SignInPlugin)

namespace {

class NoBrowser final : public sv::platform::identity::UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

class ConnectedPath final : public sv::platform::PathMonitor {
public:
    void start(Handler onUpdate) override { onUpdate(sv::platform::PathStatus::satisfied); }
    void cancel() override {}
};

// What the signed-out screens and their view models use, built in the composition root's order and
// each installed as the root installs it; everything else of the application stays out.
class SignedOutServices {
public:
    explicit SignedOutServices(const QString &home)
    {
        auto &defaults = keep(m_defaults, std::make_unique<sv::platform::UserDefaults>(home + QStringLiteral("/settings.conf")));
        auto &configuration = keep(m_configuration, std::make_unique<sv::ConfigurationService>(defaults));
        auto &crash = keep(m_crash, std::make_unique<sv::CrashlyticsManager>(configuration));
        m_pulseAnalytics = std::make_unique<sv::PulseAnalyticsManager>();
        m_engine = std::make_unique<sv::audio::Engine>(QStringLiteral("offline"));
        m_beats = std::make_unique<sv::audio::LocalAudioPlayerManager>(*m_engine, 0.0);
        m_network = std::make_unique<sv::NetworkMonitorService>(std::make_unique<ConnectedPath>());
        // The backend's calls carry the tokens of the authentication manager, built below.
        auto &authentication = keep(
            m_authentication,
            std::make_unique<sv::AuthenticationManager>(
                configuration, std::make_unique<sv::platform::identity::IdentityClient>(
                                   sv::platform::identity::IdentityConfig::fromBuildSettings(),
                                   std::make_unique<sv::platform::identity::MemoryTokenStore>(), std::make_unique<NoBrowser>())));
        sv::SonvaleRepositoryEnvironment environment;
        environment.cacheDirectory = home + QStringLiteral("/media");
        environment.configuration = &configuration;
        environment.crash = &crash;
        environment.auth = &authentication;
        auto &repository = keep(m_repository, std::make_unique<sv::SonvaleRepository>(environment));
        auto &layer = keep(m_layer, std::make_unique<sv::LayerManager>(repository, QString()));
        auto &scheduler = keep(m_scheduler, std::make_unique<sv::TaskManager>());
        sv::MusicManager::Services services;
        services.engine = m_engine.get();
        services.playbackService = std::make_unique<sv::test::FakePlaybackService>();
        services.repository = &repository;
        services.network = m_network.get();
        services.layer = &layer;
        services.scheduler = &scheduler;
        services.configuration = &configuration;
        services.beatsPlayer = m_beats.get();
        services.pulseAnalytics = m_pulseAnalytics.get();
        services.crash = &crash;
        auto &player = keep(m_player, std::make_unique<sv::MusicManager>(std::move(services)));
        auto &settings = keep(m_settings, std::make_unique<sv::UserSettings>(
                                              sv::UserSettings::Services{&player, &layer, &configuration, &defaults}));
        auto &router = keep(m_router, std::make_unique<sv::Router>());
        keep(m_appStorage, std::make_unique<sv::AppStorage>(defaults));
        // What the screens' models are made on.
        auto screens = std::make_unique<sv::ScreenServices>();
        screens->auth = &authentication;
        screens->configuration = &configuration;
        screens->router = &router;
        screens->repository = &repository;
        screens->player = &player;
        // The sound-wave band over the sign-in screens.
        screens->layer = &layer;
        screens->settings = &settings;
        keep(m_screens, std::move(screens));
    }

    sv::Router &router() const { return *m_router; }

    ~SignedOutServices()
    {
        for (auto it = m_teardown.rbegin(); it != m_teardown.rend(); ++it)
            (*it)();
    }

private:
    template<typename T>
    T &keep(std::unique_ptr<T> &slot, std::unique_ptr<T> object)
    {
        slot = std::move(object);
        T *raw = slot.get();
        sv::platform::Installed<T>::install(raw);
        m_teardown.emplace_back([&slot, raw] {
            sv::platform::Installed<T>::uninstall(raw);
            slot.reset();
        });
        return *raw;
    }

    std::vector<std::function<void()>> m_teardown; // last to first
    std::unique_ptr<sv::platform::UserDefaults> m_defaults;
    std::unique_ptr<sv::ConfigurationService> m_configuration;
    std::unique_ptr<sv::CrashlyticsManager> m_crash;
    std::unique_ptr<sv::PulseAnalyticsManager> m_pulseAnalytics;
    std::unique_ptr<sv::audio::Engine> m_engine;
    std::unique_ptr<sv::audio::LocalAudioPlayerManager> m_beats;
    std::unique_ptr<sv::NetworkMonitorService> m_network;
    std::unique_ptr<sv::AuthenticationManager> m_authentication;
    std::unique_ptr<sv::ScreenServices> m_screens;
    std::unique_ptr<sv::SonvaleRepository> m_repository;
    std::unique_ptr<sv::LayerManager> m_layer;
    std::unique_ptr<sv::TaskManager> m_scheduler;
    std::unique_ptr<sv::MusicManager> m_player;
    std::unique_ptr<sv::UserSettings> m_settings;
    std::unique_ptr<sv::Router> m_router;
    std::unique_ptr<sv::AppStorage> m_appStorage;
};

} // namespace

// Every service address of the run leads here. "hold": requests are read and never answered; "fail":
// each is answered with a server error; "offline": nothing listens. `requests` counts the requests
// that arrived; `made` counts, at once, the replies the program's network access manager makes, so a
// request that was never made is told without waiting for one that might still arrive.
class TestBackend : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)
    Q_PROPERTY(int made READ made NOTIFY madeChanged)

public:
    explicit TestBackend(QObject *parent = nullptr) : QObject(parent), m_made([this] { Q_EMIT madeChanged(); })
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
    int made() const { return m_made.count(); }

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
    void madeChanged();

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
    sv::test::RequestCounter m_made;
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

        sv::platform::UserDefaults::setStandard(nullptr);
        m_services = std::make_unique<SignedOutServices>(m_home.path());
        m_router = std::make_unique<RouterProbe>(m_services->router());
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
        m_services.reset();
        QuickTestSetup::cleanupTestCase();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<SignedOutServices> m_services;
    std::unique_ptr<RouterProbe> m_router;
};

QUICK_TEST_MAIN_WITH_SETUP(authscreens, Setup)

#include "tst_signinscreens.moc"
