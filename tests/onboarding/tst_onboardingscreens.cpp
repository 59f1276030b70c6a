// Qt Quick tests of the wizard's screens on the offscreen platform: the module over the real model, a
// stand-in backend that saves or refuses, an offline engine for the guide sounds and a hand-moved
// clock. Every page and state is grabbed into the build's screenshots folder.

#include "QuickTest.h"
#include "TestSupport.h"

#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "audio/engine/Engine.h"
#include "playback/GuideSoundPlayers.h"
#include "platform/Installed.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QJsonDocument>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

// The QML modules are linked in statically, so each plugin has to be named here for its types to
// be registered. The macro belongs at global scope, outside any namespace.
Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)

namespace {

class SignedInTokens final : public sv::TokenProvider {
public:
    QCoro::Task<std::optional<QString>> fetchToken() override { co_return QStringLiteral("screen-id-token"); }
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override
    {
        co_return std::pair{QStringLiteral("screen-id-token"), QStringLiteral("screen-access-token")};
    }
};

} // namespace

// The backend as the tests drive it: what it saved, and a refusal of the next save.
class TestBackend : public QObject {
    Q_OBJECT
public:
    sv::test::Standin standin;

    Q_INVOKABLE void reset() { standin.reset(); }
    Q_INVOKABLE void refuseNext(const QString &message)
    {
        // The refusal is a 200 answer whose body says so, because the model takes a message to
        // show from such an answer and not from an HTTP error.
        const QJsonObject body{{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
        standin.script(QStringLiteral("POST"), QStringLiteral("/user/update"),
                       {200, QJsonDocument(body).toJson(QJsonDocument::Compact)});
    }
    // The "user_update" members of every save, as compact JSON.
    Q_INVOKABLE QStringList updates() const
    {
        // The wrapper is dropped and QJsonObject keeps its keys sorted, so a save always reads the
        // same, as in {"detune":50,"frequency":4150}. A request without "user_update" gives "{}".
        QStringList bodies;
        for (const auto &request : standin.requests(QStringLiteral("/user/update")))
            bodies.append(QString::fromUtf8(
                QJsonDocument(request.json().value(QStringLiteral("user_update")).toObject()).toJson(QJsonDocument::Compact)));
        return bodies;
    }
};

// Owns the services behind the QML tests. Qt Quick Test calls these slots by name:
// applicationAvailable() once the application object exists, qmlEngineAvailable() for each engine,
// and cleanupTestCase() at the end. The services are made once, so whatever one test changes in
// them is still there for the next unless it is put back.
class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        QuickTestSetup::applicationAvailable();
        // The backend comes first because the repository below needs its address for the host.
        m_backend = std::make_unique<TestBackend>();
        m_defaults = std::make_unique<sv::platform::UserDefaults>(m_home.path() + QStringLiteral("/settings.conf"));
        m_configuration = std::make_unique<sv::ConfigurationService>(*m_defaults);
        // Clears the saved answers before any model reads them, so the wizard opens with nothing
        // chosen.
        m_configuration->setWizardProfession(std::nullopt);
        m_configuration->setWizardSquare(std::nullopt);
        m_configuration->setWizardFrequency(std::nullopt);
        m_configuration->setWizardDetune(std::nullopt);
        m_crash = std::make_unique<sv::CrashlyticsManager>(*m_configuration);
        sv::SonvaleRepositoryEnvironment environment;
        environment.host = m_backend->standin.baseUrl() + QLatin1Char('/');
        environment.cacheDirectory = m_home.path() + QStringLiteral("/media");
        environment.configuration = m_configuration.get();
        environment.crash = m_crash.get();
        environment.auth = &m_tokens;
        m_repository = std::make_unique<sv::SonvaleRepository>(environment);
        m_router = std::make_unique<sv::Router>();
        m_appStorage = std::make_unique<sv::AppStorage>(*m_defaults);
        m_engine = sv::audio::Engine::createOffline(48000);
        // Only addresses are installed; this object stays the owner and has to withdraw them
        // before it goes.
        sv::platform::Installed<sv::ConfigurationService>::install(m_configuration.get());
        sv::platform::Installed<sv::SonvaleRepository>::install(m_repository.get());
        sv::platform::Installed<sv::Router>::install(m_router.get());
        sv::platform::Installed<sv::AppStorage>::install(m_appStorage.get());
        sv::platform::Installed<sv::audio::Engine>::install(m_engine.get());
        // What the screen's model is made on.
        m_guideSounds = std::make_unique<sv::GuideSoundPlayers>(*m_engine);
        // m_screens is a member and not a local because its address stays installed long after
        // this slot returns. It is installed last, when every pointer set here is in place.
        m_screens.configuration = m_configuration.get();
        m_screens.repository = m_repository.get();
        m_screens.router = m_router.get();
        m_screens.notifications = &sv::platform::NotificationCenter::defaultCenter();
        m_screens.guideSounds = m_guideSounds.get();
        sv::platform::Installed<sv::ScreenServices>::install(&m_screens);
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        // The registered instance has to outlive each engine that uses it, so the backend is held
        // by Setup. It already exists, since applicationAvailable() runs first.
        qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "TestBackend", m_backend.get());
    }
    void cleanupTestCase()
    {
        // Withdraws the services in the reverse of the order they were installed, while the
        // objects still exist; the members are destroyed only later, with Setup itself.
        sv::platform::Installed<sv::ScreenServices>::uninstall(&m_screens);
        sv::platform::Installed<sv::audio::Engine>::uninstall(m_engine.get());
        sv::platform::Installed<sv::AppStorage>::uninstall(m_appStorage.get());
        sv::platform::Installed<sv::Router>::uninstall(m_router.get());
        sv::platform::Installed<sv::SonvaleRepository>::uninstall(m_repository.get());
        sv::platform::Installed<sv::ConfigurationService>::uninstall(m_configuration.get());
        QuickTestSetup::cleanupTestCase();
    }

private:
    QTemporaryDir m_home;
    SignedInTokens m_tokens;
    // These are pointers so that they can be made in applicationAvailable() and not in the
    // constructor. They are destroyed from the bottom up: the guide sounds go before the engine
    // they play on, and the repository before the configuration and backend it uses.
    std::unique_ptr<TestBackend> m_backend;
    std::unique_ptr<sv::platform::UserDefaults> m_defaults;
    std::unique_ptr<sv::ConfigurationService> m_configuration;
    std::unique_ptr<sv::CrashlyticsManager> m_crash;
    std::unique_ptr<sv::SonvaleRepository> m_repository;
    std::unique_ptr<sv::Router> m_router;
    std::unique_ptr<sv::AppStorage> m_appStorage;
    std::unique_ptr<sv::audio::Engine> m_engine;
    std::unique_ptr<sv::GuideSoundPlayers> m_guideSounds;
    sv::ScreenServices m_screens;
};

// Defines main() and hands it a Setup. The moc output is included below it because the Q_OBJECT
// classes are declared in a source file and not in a header.
QUICK_TEST_MAIN_WITH_SETUP(onboardingscreens, Setup)

#include "tst_onboardingscreens.moc"
