// The composition root: what it builds, in which order, what the shared accessors read, what QML sees,
// and that nothing is left installed once it is gone.
#include "TestSupport.h"

#include "app/CompositionRoot.h"
#include "app/shell/AppCommands.h"
#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/TipManager.h"
#include "audio/engine/Engine.h"
#include "auth/AuthenticationManager.h"
#include "platform/Installed.h"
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

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)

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

        // The pulse player before the coordinator, the coordinator before the layer panel's start-up
        // plan, everything the coordinator stands on before it, sign-in after the services, the
        // commands last.
        const QStringList expected = {
            QStringLiteral("BuildSettings"),         QStringLiteral("NotificationCenter"),
            QStringLiteral("Localization"),          QStringLiteral("AnalyticEngines"),
            QStringLiteral("UserDefaults"),          QStringLiteral("ConfigurationService"),
            QStringLiteral("AnalyticsClient"),       QStringLiteral("CrashLog"),
            QStringLiteral("ErrorEventClient"),      QStringLiteral("CrashlyticsManager"),
            QStringLiteral("PulseAnalyticsManager"), QStringLiteral("Engine"),
            QStringLiteral("TelemetryBridge"),       QStringLiteral("LocalAudioPlayerManager"),
            QStringLiteral("NetworkMonitorService"), QStringLiteral("LocationProvider"),
            QStringLiteral("LocationManager"),       QStringLiteral("SonvaleTrackLocationService"),
            QStringLiteral("LocationManagerPosition"), QStringLiteral("SessionTokens"),
            QStringLiteral("SonvaleRepository"),     QStringLiteral("LayerManager"),
            QStringLiteral("TaskManager"),           QStringLiteral("MediaSession"),
            QStringLiteral("MusicManager"),          QStringLiteral("CacheManager"),
            QStringLiteral("SVActionQueueService"),  QStringLiteral("SonvaleConfigurationManager"),
            QStringLiteral("DebounceManager"),       QStringLiteral("CachedImageLoader"),
            QStringLiteral("DesktopNotifications"),  QStringLiteral("NotificationService"),
            QStringLiteral("PushNotificationService"), QStringLiteral("AuthenticationManager"),
            QStringLiteral("TokenProvider"),
            QStringLiteral("Router"),
            QStringLiteral("TipManager"),
            QStringLiteral("PlayerTips"),
            QStringLiteral("AppStorage"),
            QStringLiteral("LaunchAtLoginServiceManager"),
            QStringLiteral("AccountDesktop"),
            QStringLiteral("SessionManager"),
            QStringLiteral("ShellTarget"),
            QStringLiteral("AppCommands"),
        };
        EXPECT_EQ(root.buildOrder(), expected);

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
    }
    EXPECT_EQ(CompositionRoot::current(), nullptr);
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
            property string signInError: AuthenticationManager.lastError
            property int depth: Router.depth
            property bool square: AppStorage.isSquareWindow
            property var pulse: PulseViewModel {}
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
    EXPECT_EQ(object->property("signInError").toString(), QString());
    EXPECT_EQ(object->property("depth").toInt(), root.router().depth());
    EXPECT_EQ(object->property("square").toBool(), root.appStorage().isSquareWindow());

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

} // namespace
} // namespace sv
