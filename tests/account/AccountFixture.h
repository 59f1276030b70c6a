#pragma once

// The account screens over their services: the playback coordinator on an offline engine and the
// manual clock, against the stand-in backend and identity service, with a listener signed in, every
// service installed as the composition root installs it, and a desktop that records what it is asked
// to open (the autostart entry is the real one, under the test's home).

#include "account/AccountDeleteViewModel.h"
#include "account/AccountDesktop.h"
#include "account/AccountHelpAndSupportViewModel.h"
#include "account/AccountResetPasswordViewModel.h"
#include "account/AccountSettingsViewModel.h"
#include "account/AccountViewModel.h"

#include "CoordinatorFixture.h"

#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "appcore/SessionManager.h"
#include "appcore/TipManager.h"
#include "designsystem/kit/Localization.h"
#include "VisibleToQml.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/LaunchAtLogin.h"
#include "playback/LayerPlayerManager.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>
#include <QStandardPaths>

namespace sv::test {

using K = Route::Kind;

// The desktop's handlers, recorded; the autostart entry is the real one (under the test's home).
class RecordingDesktop final : public AccountDesktop {
public:
    RecordingDesktop() : AccountDesktop(LaunchAtLoginServiceManager::shared()) {}

    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return isOpenable(url);
    }
    bool hasLanguageSettings() const override { return languageSettingsFound; }
    bool openLanguageSettings() override
    {
        ++languageSettings;
        return languageSettingsStart;
    }
    void setHiddenFromTaskbar(bool hidden) override { taskbar << hidden; }

    QList<QUrl> opened;
    QList<bool> taskbar;
    int languageSettings = 0;
    bool languageSettingsFound = true;
    bool languageSettingsStart = true;
};

// Every text QML can read of `object`, its child objects' too.
void collectReadable(const QObject *object, QStringList &texts, int depth = 0)
{
    if (!object || depth > 4)
        return;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(object);
        if (auto *child = value.value<QObject *>())
            collectReadable(child, texts, depth + 1);
        else
            collectVisible(value, texts);
    }
}

class AccountTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        config.setUserEmail(kEmail);
        sessions = std::make_unique<SessionManager>(
            SessionManager::Services{auth.get(), music.get(), &tips, &config, {}});
        screens.buildSettings = &platform::BuildSettings::shared();
        screens.configuration = &config;
        screens.player = music.get();
        screens.layer = layers.get();
        screens.settings = settings.get();
        screens.repository = backend.get();
        screens.auth = auth.get();
        screens.session = sessions.get();
        screens.router = &router;
        screens.storage = &storage;
        screens.desktop = &desktop;
        guards = std::make_unique<Guards>(*this);
        analytics->clear();
    }

    void TearDown() override
    {
        // Layer files the coordinator went to fetch for a selection arrive before the engine goes.
        EXPECT_TRUE(waitUntil([&] { drainEvents(); return layers->layerIdsInProgressCache().isEmpty(); }, 15000));
        waitForCoordinator();
        guards.reset();
        sessions.reset();
        CoordinatorTest::TearDown();
    }

    QString stack() const
    {
        QStringList names;
        for (const Route &route : router.paths())
            names << route.name();
        return names.join(QStringLiteral(" > "));
    }
    void startAt(std::initializer_list<K> kinds)
    {
        QList<Route> paths;
        for (K kind : kinds)
            paths << Route::make(kind);
        router.setPaths(paths);
    }

    // The events the product analytics received, by name.
    QStringList events() const
    {
        QStringList names;
        for (const auto &call : analytics->tracked())
            names << call.text;
        return names;
    }

    QList<Request> updates() const { return standin->requests(QStringLiteral("/user/update")); }

    struct Guards {
        explicit Guards(AccountTest &t)
            : router(t.router), music(*t.music), layers(*t.layers), configuration(t.config), storage(t.storage),
              session(*t.sessions), repository(*t.backend), auth(*t.auth), desktop(t.desktop), crash(t.crash),
              settings(*t.settings), screens(t.screens)
        {
        }
        platform::InstallGuard<Router> router;
        platform::InstallGuard<MusicManager> music;
        platform::InstallGuard<LayerManager> layers;
        platform::InstallGuard<ConfigurationService> configuration;
        platform::InstallGuard<AppStorage> storage;
        platform::InstallGuard<SessionManager> session;
        platform::InstallGuard<SonvaleRepository> repository;
        platform::InstallGuard<AuthenticationManager> auth;
        platform::InstallGuard<AccountDesktop> desktop;
        platform::InstallGuard<CrashlyticsManager> crash;
        platform::InstallGuard<UserSettings> settings;
        // What the screens' models are made on, as the application installs it for QML.
        platform::InstallGuard<ScreenServices> screens;
    };

    Router router;
    TipManager tips{defaults};
    AppStorage storage{defaults};
    RecordingDesktop desktop;
    std::unique_ptr<SessionManager> sessions;
    ScreenServices screens;
    std::unique_ptr<Guards> guards;
};

} // namespace sv::test
