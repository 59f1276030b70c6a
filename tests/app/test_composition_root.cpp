// The composition root: what it builds, in which order, what the shared accessors read, what QML sees,
// and that nothing is left installed once it is gone.
#include "TestSupport.h"

#include "account/AccountHelpAndSupportViewModel.h"
#include "app/CompositionRoot.h"
#include "app/shell/AppCommands.h"
#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "appcore/SessionManager.h"
#include "account/AccountDesktop.h"
#include "platform/BuildSettings.h"
#include "platform/NotificationCenter.h"
#include "playback/UserSettings.h"
#include "playback/ActionQueue.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "services/device/LocationManager.h"
#include "services/repository/SonvaleRepository.h"
#include "appcore/TipManager.h"
#include "audio/engine/Engine.h"
#include "auth/AuthenticationManager.h"
#include "platform/Clock.h"
#include "platform/Installed.h"
#include "platform/NetworkAccess.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/TaskManager.h"
#include "player/PlayerTips.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/repository/PositionSource.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AccountPlugin)

namespace sv {
namespace {

class NoBrowser final : public platform::identity::UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

RootEnvironment testEnvironment(const QTemporaryDir &dir)
{
    RootEnvironment environment;
    environment.settingsFile = dir.filePath(QStringLiteral("settings.conf"));
    environment.audioOutput = QStringLiteral("offline");
    environment.cacheDirectory = dir.filePath(QStringLiteral("media"));
    environment.imageCacheDirectory = dir.filePath(QStringLiteral("images"));
    environment.bus = QDBusConnection(QStringLiteral("no bus")); // nothing registers anywhere
    environment.makeIdentityClient = [] {
        return std::make_unique<platform::identity::IdentityClient>(
            platform::identity::IdentityConfig::fromBuildSettings(), std::make_unique<platform::identity::MemoryTokenStore>(),
            std::make_unique<NoBrowser>());
    };
    return environment;
}

TEST(CompositionRoot, BuildsInOrderInstallsEachAndTakesEverythingBack)
{
    test::TempHome home;
    QTemporaryDir dir;
    platform::UserDefaults::setStandard(nullptr); // the root installs its own store
    EXPECT_EQ(platform::Installed<MusicManager>::find(), nullptr);
    {
        CompositionRoot root(testEnvironment(dir));
        EXPECT_EQ(CompositionRoot::current(), &root);

        // Each part once; the build's settings first, as every part reads them; the commands last, as
        // they act on everything. The teardown runs the other way round, so each part goes before what
        // it stands on.
        const QStringList order = root.buildOrder();
        EXPECT_EQ(QStringList(order).removeDuplicates(), 0) << order.join(QLatin1Char(' ')).toStdString();
        ASSERT_FALSE(order.isEmpty());
        EXPECT_EQ(order.first(), QStringLiteral("BuildSettings"));
        EXPECT_EQ(order.last(), QStringLiteral("AppCommands"));
        const auto at = [&](const char *name) {
            const qsizetype index = order.indexOf(QLatin1String(name));
            EXPECT_GE(index, 0) << name << " is built";
            return index;
        };
        // What must exist before what.
        const struct {
            const char *first;
            std::vector<const char *> then;
        } constraints[] = {
            // The basics every part reads: the notification centre, the string tables, the analytics
            // engines; then the user's settings.
            {"NotificationCenter", {"UserDefaults"}},
            {"Localization", {"UserDefaults"}},
            {"AnalyticEngines", {"UserDefaults", "PulseAnalyticsManager"}},
            {"UserDefaults", {"ConfigurationService", "CrashlyticsManager", "TipManager", "AppStorage"}},
            // Crash reporting and analytics before anything that could report.
            {"CrashlyticsManager", {"Engine", "TelemetryBridge", "SonvaleRepository", "MusicManager"}},
            {"PulseAnalyticsManager", {"Engine", "TelemetryBridge", "MusicManager"}},
            // The pulse player, and everything else the coordinator stands on, before the coordinator.
            {"LocalAudioPlayerManager", {"MusicManager"}},
            {"Engine", {"LocalAudioPlayerManager", "MusicManager"}},
            {"NetworkMonitorService", {"MusicManager"}},
            {"TaskManager", {"MusicManager"}},
            {"MediaSession", {"MusicManager"}},
            // The backend client reads the position and the session's tokens; the layers read it.
            {"LocationManager", {"SonvaleTrackLocationService", "LocationManagerPosition"}},
            {"LocationManagerPosition", {"SonvaleRepository"}},
            {"SessionTokens", {"SonvaleRepository"}},
            {"SonvaleRepository", {"LayerManager", "MusicManager", "NotificationService"}},
            {"LayerManager", {"MusicManager"}},
            // The coordinator before the layer panel's start-up plan.
            {"MusicManager", {"SVActionQueueService", "SonvaleConfigurationManager", "SessionManager", "AppCommands"}},
            {"SVActionQueueService", {"SonvaleConfigurationManager"}},
            {"DesktopNotifications", {"NotificationService", "PushNotificationService"}},
            // Sign-in after the services; the backend's calls get its tokens once it exists.
            {"NotificationService", {"AuthenticationManager"}},
            {"AuthenticationManager", {"TokenProvider", "SessionManager"}},
            // The shell's parts before the end of a session and the commands.
            {"Router", {"SessionManager"}},
            {"TipManager", {"PlayerTips", "SessionManager"}},
            {"AppStorage", {"AppCommands"}},
            {"LaunchAtLoginServiceManager", {"AppCommands"}},
            {"ShellTarget", {"AppCommands"}},
        };
        for (const auto &constraint : constraints) {
            for (const char *then : constraint.then)
                EXPECT_LT(at(constraint.first), at(then)) << constraint.first << " before " << then;
        }

        // The shared accessors read exactly what the root built.
        EXPECT_EQ(&MusicManager::shared(), &root.player());
        EXPECT_EQ(&LayerManager::shared(), &root.layer());
        EXPECT_EQ(&ConfigurationService::shared(), &root.configuration());
        EXPECT_EQ(&CrashlyticsManager::shared(), &root.crashReporting());
        EXPECT_EQ(&platform::UserDefaults::standard(), &root.defaults());
        EXPECT_EQ(&audio::Engine::shared(), &root.engine());
        // The player screen's tips are the tip store's.
        EXPECT_EQ(platform::Installed<AppCommands>::find(), &root.commands());
        PlayerTips *playerTips = platform::Installed<PlayerTips>::find();
        ASSERT_NE(playerTips, nullptr);
        root.tips().show(TipManager::Tip::mixer);
        EXPECT_EQ(playerTips->activeTips(), QStringList{QStringLiteral("mixer")});
        playerTips->dismiss(QStringLiteral("mixer"));
        EXPECT_TRUE(root.tips().isShown(QStringLiteral("mixer")));
        EXPECT_EQ(playerTips->shownTips(), QStringList{QStringLiteral("mixer")});
        EXPECT_TRUE(root.engine().isOffline());
        // The backend client gets the session's tokens and the position from the root, not from
        // process-wide instances.
        EXPECT_EQ(TokenProvider::shared(), nullptr);
        EXPECT_EQ(PositionSource::shared(), nullptr);
        EXPECT_EQ(root.defaults().filePath(), dir.filePath(QStringLiteral("settings.conf")));
        // The clock and the main thread's network access are the root's too.
        ASSERT_NE(platform::Clock::installed(), nullptr);
        EXPECT_EQ(&platform::Clock::instance(), platform::Clock::installed());
        ASSERT_NE(platform::Installed<QNetworkAccessManager>::find(), nullptr);
        EXPECT_EQ(&platform::networkAccess(), platform::Installed<QNetworkAccessManager>::find());
        EXPECT_NE(platform::Installed<ScreenServices>::find(), nullptr);
    }
    EXPECT_EQ(CompositionRoot::current(), nullptr);
    EXPECT_EQ(platform::Clock::installed(), nullptr);
    EXPECT_EQ(platform::Installed<QNetworkAccessManager>::find(), nullptr);
    EXPECT_EQ(platform::Installed<ScreenServices>::find(), nullptr);
    EXPECT_EQ(platform::Installed<MusicManager>::find(), nullptr);
    EXPECT_EQ(platform::Installed<audio::Engine>::find(), nullptr);
    EXPECT_EQ(platform::Installed<platform::UserDefaults>::find(), nullptr);
    EXPECT_EQ(TokenProvider::shared(), nullptr);
    EXPECT_EQ(PositionSource::shared(), nullptr);
}

TEST(CompositionRoot, QmlReadsTheRootsManagersAndCallsTheirActions)
{
    test::TempHome home;
    QTemporaryDir dir;
    platform::UserDefaults::setStandard(nullptr);
    CompositionRoot root(testEnvironment(dir));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Sonvale.Core
        QtObject {
            property bool ready: MusicManager.isReady
            property bool metric: ConfigurationService.usesMetricSystem
            property int categories: LayerManager.categories.count
            property bool countdownPaused: TaskManager.isPaused
            property QtObject authentication: AuthenticationManager
            property int depth: Router.depth
            property bool square: AppStorage.isSquareWindow
            property var pulse: PulseViewModel {}
            property var errorKinds: [ServiceErrors.SignedOut, ServiceErrors.Offline, ServiceErrors.Refused,
                                      ServiceErrors.Deactivated, ServiceErrors.BadAnswer]
            function pauseCountdown() { TaskManager.pause() }
        }
    )",
                      QUrl::fromLocalFile(dir.filePath(QStringLiteral("root-test.qml"))));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("ready").toBool(), root.player().isReady());
    EXPECT_EQ(object->property("categories").toInt(), root.layer().categories().size());
    EXPECT_GT(object->property("categories").toInt(), 0);
    // The root's own authentication manager: a request's failure comes back with its result, so QML
    // reads no error state of it.
    EXPECT_EQ(object->property("authentication").value<QObject *>(), &root.authentication());
    EXPECT_EQ(object->property("depth").toInt(), root.router().depth());
    EXPECT_EQ(object->property("square").toBool(), root.appStorage().isSquareWindow());
    // A service error's kind reaches QML as its enum, each value as C++ has it.
    EXPECT_EQ(object->property("errorKinds").toList(),
              (QVariantList{int(ServiceErrorKind::SignedOut), int(ServiceErrorKind::Offline), int(ServiceErrorKind::Refused),
                            int(ServiceErrorKind::Deactivated), int(ServiceErrorKind::BadAnswer)}));

    root.configuration().setUsesMetricSystem(!root.configuration().usesMetricSystem());
    EXPECT_EQ(object->property("metric").toBool(), root.configuration().usesMetricSystem());

    EXPECT_FALSE(object->property("countdownPaused").toBool());
    QVariant unused;
    ASSERT_TRUE(QMetaObject::invokeMethod(object.get(), "pauseCountdown", Q_RETURN_ARG(QVariant, unused)));
    EXPECT_TRUE(root.scheduler().isPaused());
    EXPECT_TRUE(object->property("countdownPaused").toBool());
    // QML never owns what the root built.
    EXPECT_EQ(QJSEngine::objectOwnership(&root.player()), QJSEngine::CppOwnership);
}

// What the desktop is asked to open in the browser.
class OpenedAddresses final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> addresses;
public Q_SLOTS:
    void open(const QUrl &url) { addresses.append(url); }
};

TEST(CompositionRoot, TheTraysHelpOpensTheAccountScreensHelpAddressOnlyWhereItMayGo)
{
    test::TempHome home;
    QTemporaryDir dir;
    platform::UserDefaults::setStandard(nullptr);
    OpenedAddresses opened;
    const char *schemes[] = {"https", "http", "file", "ftp"};
    for (const char *scheme : schemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "open");

    const struct {
        const char *address;
        bool opens;
    } cases[] = {
        {"https://help.example.org/center", true},
        {"http://127.0.0.1:8787/help", true}, // this machine: the stand-in's page
        {"http://help.example.org/center", false},
        {"file:///etc/passwd", false},
        {"ftp://help.example.org/", false},
        {"", false},
        {nullptr, true}, // not set: the declared default, the stand-in's page
    };
    for (const auto &c : cases) {
        if (c.address)
            qputenv("SONVALE_WEB_HELPURL", c.address);
        else
            qunsetenv("SONVALE_WEB_HELPURL");
        const QUrl expected = c.address ? QUrl(QString::fromLatin1(c.address)) : QUrl(QStringLiteral("http://127.0.0.1:8787/help"));
        CompositionRoot root(testEnvironment(dir)); // reads the build settings now
        // One key for both: the account screen's help centre is the tray's.
        const AccountHelpAndSupportViewModel help; // made as QML makes it, on the root's services
        EXPECT_EQ(help.address(AccountHelpAndSupportViewModel::Link::HelpCenter), expected);
        opened.addresses.clear();
        root.commands().trigger(AppCommands::Command::helpCenter, AppCommands::Origin::tray);
        EXPECT_EQ(opened.addresses, c.opens ? QList<QUrl>{expected} : QList<QUrl>{}) << expected.toString().toStdString();
    }
    qunsetenv("SONVALE_WEB_HELPURL");
    for (const char *scheme : schemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

// Takes the installed instance of T away for the guard's lifetime and puts it back after.
template<typename T>
class Withdrawn {
public:
    Withdrawn() : m_instance(platform::Installed<T>::find()) { platform::Installed<T>::uninstall(m_instance); }
    ~Withdrawn() { platform::Installed<T>::install(m_instance); }
    Withdrawn(const Withdrawn &) = delete;
    Withdrawn &operator=(const Withdrawn &) = delete;

private:
    T *m_instance;
};

TEST(CompositionRoot, EveryScreenModelQmlMakesTakesTheRootsServices)
{
    test::TempHome home;
    QTemporaryDir dir;
    platform::UserDefaults::setStandard(nullptr);
    CompositionRoot root(testEnvironment(dir));
    ASSERT_NE(platform::Installed<ScreenServices>::find(), nullptr);

    // Each class's own instance is out of reach while the models are made, and no process default
    // stands in for it: a model that reached past the root's set ends the run here.
    std::optional<QQmlEngine> engine(std::in_place);
    {
        Withdrawn<platform::BuildSettings> buildSettings;
        Withdrawn<platform::NotificationCenter> notifications;
        Withdrawn<platform::UserDefaults> defaults;
        Withdrawn<ConfigurationService> configuration;
        Withdrawn<MusicManager> player;
        Withdrawn<LayerManager> layer;
        Withdrawn<TaskManager> scheduler;
        Withdrawn<UserSettings> settings;
        Withdrawn<audio::Engine> audioEngine;
        Withdrawn<SonvaleRepository> repository;
        Withdrawn<AuthenticationManager> auth;
        Withdrawn<SessionManager> session;
        Withdrawn<Router> router;
        Withdrawn<AppStorage> storage;
        Withdrawn<AccountDesktop> desktop;
        Withdrawn<PlayerTips> tips;
        Withdrawn<SVActionQueueService> actionQueue;
        Withdrawn<SonvaleConfigurationManager> startup;
        Withdrawn<LocationManager> location;
        Withdrawn<SonvaleTrackLocationService> trackLocation;
        Withdrawn<audio::LocalAudioPlayerManager> beatsPlayer;
        Withdrawn<PulseAnalyticsManager> pulseAnalytics;
        platform::setProcessDefaultsAllowed(false);

        const struct {
            const char *module;
            const char *type;
        } models[] = {
            {"Sonvale.SignIn", "WelcomeViewModel"},
            {"Sonvale.SignIn", "LoginViewModel"},
            {"Sonvale.SignIn", "SignUpViewModel"},
            {"Sonvale.SignIn", "SignUpVerificationViewModel"},
            {"Sonvale.SignIn", "ResetPasswordViewModel"},
            {"Sonvale.SignIn", "CodeVerificationViewModel"},
            {"Sonvale.SignIn", "NewPasswordViewModel"},
            {"Sonvale.Account", "AccountViewModel"},
            {"Sonvale.Account", "AccountSettingsViewModel"},
            {"Sonvale.Account", "AccountHelpAndSupportViewModel"},
            {"Sonvale.Account", "AccountDeleteViewModel"},
            {"Sonvale.Account", "AccountResetPasswordViewModel"},
            {"Sonvale.Onboarding", "OnboardingViewModel"},
            {"Sonvale.Player", "PlayerViewModel"},
            {"Sonvale.Panels", "PlayerMixerViewModel"},
            {"Sonvale.Panels", "PlayerLayerViewModel"},
            {"Sonvale.Panels", "PlayerLayerSelectedViewModel"},
            {"Sonvale.Core", "PulseViewModel"},
            {"Sonvale.Core", "SoundWavesModel"},
        };
        for (const auto &model : models) {
            QQmlComponent component(&*engine);
            component.setData(QStringLiteral("import %1\n%2 {}\n")
                                  .arg(QLatin1String(model.module), QLatin1String(model.type))
                                  .toUtf8(),
                              QUrl::fromLocalFile(dir.filePath(QLatin1String(model.type) + QStringLiteral(".qml"))));
            ASSERT_TRUE(component.isReady()) << model.type << ": " << component.errorString().toStdString();
            std::unique_ptr<QObject> object(component.create());
            EXPECT_TRUE(object) << model.type << ": " << component.errorString().toStdString();
            EXPECT_TRUE(object && object->inherits((std::string("sv::") + model.type).c_str())) << model.type;
        }
        platform::setProcessDefaultsAllowed(true);
    }
    engine.reset();
}

} // namespace
} // namespace sv

#include "test_composition_root.moc"
