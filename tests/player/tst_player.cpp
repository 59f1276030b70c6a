// Qt Quick tests of the player screen's controls with the real view model, over the application's
// services built offline (the offline audio engine, no bus, a private home, a backend that is not
// there) on the offscreen platform with a hand-moved clock. `TestPlayer` puts the shared player into
// the state a test needs: ready, playing from a local file, paused, crossfading.

#include "QuickTest.h"

#include "app/CompositionRoot.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "core/NotificationNames.h"
#include "platform/BuildSettings.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "playback/MainPlayerManager.h"
#include "playback/MusicManager.h"

#include <QCoroTask>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)

namespace {

class NoBrowser final : public sv::platform::identity::UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

} // namespace

// The shared player as the tests set it up. Each operation returns at once; a test waits for the
// state it asked for by its own condition, moving the clock.
class TestPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    bool busy() const { return m_busy; }

    // Prepares the main stream from a local tone, so the player is ready (not playing yet).
    Q_INVOKABLE void prepare()
    {
        setBusy(true);
        sv::platform::spawn([this]() -> QCoro::Task<> {
            const QString tone = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media/tone-440.mp3");
            co_await sv::MusicManager::shared().preparePlayers(QUrl::fromLocalFile(tone), {}, std::nullopt, 1.0f,
                                                               std::nullopt, std::nullopt,
                                                               sv::MusicManager::Source::main);
            setBusy(false);
        });
    }
    // The start-up action that shows the controls (it toggles playback, as on the screen).
    Q_INVOKABLE void showControls()
    {
        sv::platform::NotificationCenter::defaultCenter().post(sv::NotificationName::showMainPlayerAndPlayAction);
    }
    Q_INVOKABLE void play() { sv::MusicManager::shared().playAll(); }
    Q_INVOKABLE void pause() { sv::MusicManager::shared().pauseAll(0); }
    Q_INVOKABLE void setCrossfading(bool value) { sv::MusicManager::shared().setIsCrossfading(value); }
    Q_INVOKABLE void setMainVolume(double value) { sv::MusicManager::shared().mainPlayer().setVolume(float(value)); }
    Q_INVOKABLE void setPulseVolume(double value) { sv::MusicManager::shared().beatsPlayer().setVolume(value); }
    Q_INVOKABLE bool isReady() const { return sv::MusicManager::shared().isReady(); }

Q_SIGNALS:
    void busyChanged();

private:
    void setBusy(bool value)
    {
        m_busy = value;
        Q_EMIT busyChanged();
    }
    bool m_busy = false;
};

class Setup : public sv::test::QuickTestSetup {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QuickTestSetup::applicationAvailable();
        // Every service address leads to a loopback port where nothing listens.
        const QByteArray nowhere = "http://127.0.0.1:9";
        for (const char *name : {"SONVALE_BACKEND_BASEURL", "SONVALE_IDENTITY_ENDPOINT", "SONVALE_ANALYTICS_ENDPOINT",
                                 "SONVALE_CRASHLOG_ENDPOINT", "SONVALE_ERRORS_ENDPOINT"})
            qputenv(name, nowhere);
        qputenv("SONVALE_IDENTITY_WEBDOMAIN", "127.0.0.1:9");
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
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        qmlRegisterSingletonInstance("Sonvale.Test", 1, 0, "TestPlayer", &m_player);
    }

    void cleanupTestCase()
    {
        m_root.reset();
        QuickTestSetup::cleanupTestCase();
    }

private:
    QTemporaryDir m_home;
    TestPlayer m_player;
    std::unique_ptr<sv::CompositionRoot> m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(player, Setup)

#include "tst_player.moc"
