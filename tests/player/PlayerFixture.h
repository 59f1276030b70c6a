#pragma once

// The player screen's model and its services, signed in at the stand-in, on the manual clock: the
// fixture of the model's and the screen's tests.
#include "CoordinatorFixture.h"
#include "test_device_fakes.h"

#include "core/NotificationNames.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/LocationProvider.h"
#include "player/PlayerTips.h"
#include "player/PlayerViewModel.h"
#include "playback/SonvaleConfigurationManager.h"
#include "services/device/LocationManager.h"

namespace sv::test {

class FakeTips final : public PlayerTips {
public:
    QStringList activeTips() const override { return active; }
    QStringList shownTips() const override { return seen; }
    void restore(const QStringList &tips) override
    {
        log.append(QStringLiteral("restore"));
        for (const auto &t : tips) {
            seen.removeAll(t);
            active.removeAll(t);
        }
    }
    void show(const QString &tip) override
    {
        active.append(tip);
        Q_EMIT activeTipsChanged();
    }
    void dismiss(const QString &tip) override
    {
        log.append(QStringLiteral("dismiss ") + tip);
        if (active.removeAll(tip) > 0)
            Q_EMIT activeTipsChanged();
        seen.append(tip);
    }
    void dismissAll(const QStringList &tips) override
    {
        log.append(QStringLiteral("dismissAll"));
        for (const auto &t : tips)
            dismiss(t);
    }
    QStringList active, seen, log;
};

// The services of the player screen; a test makes its model itself (`makeModel`), or lets a screen
// make one from the installed services (`installServices`).
class PlayerModelTest : public CoordinatorTest {
protected:
    virtual bool makesModel() const { return true; }

    void SetUp() override
    {
        CoordinatorTest::SetUp();
        auto fake = std::make_unique<FakePositionSource>();
        source = fake.get();
        source->position = platform::GeoPosition{52.52, 13.405};
        provider = std::make_unique<platform::LocationProvider>(defaults, std::move(fake));
        location = std::make_unique<LocationManager>(*provider);
        trackLocation = std::make_unique<SonvaleTrackLocationService>(*location, config);
        SonvaleConfigurationManager::Services c;
        c.player = music.get();
        c.configuration = &config;
        c.queueActionManager = &queue;
        c.layerManager = layers.get();
        c.analytics = recorded.manager;
        startup = std::make_unique<SonvaleConfigurationManager>(std::move(c));
        if (makesModel())
            makeModel();
        drainEvents();
    }

    void makeModel()
    {
        fillScreens();
        screens.analytics = recorded.manager;
        vm = std::make_unique<PlayerViewModel>(screens);
    }

    // Installs the services as the application's, for code that reads their shared instances.
    void installServices()
    {
        installed.push_back(std::make_shared<platform::InstallGuard<MusicManager>>(*music));
        installed.push_back(std::make_shared<platform::InstallGuard<TaskManager>>(scheduler));
        installed.push_back(std::make_shared<platform::InstallGuard<LayerManager>>(*layers));
        installed.push_back(std::make_shared<platform::InstallGuard<ConfigurationService>>(config));
        installed.push_back(std::make_shared<platform::InstallGuard<SVActionQueueService>>(queue));
        installed.push_back(std::make_shared<platform::InstallGuard<SonvaleConfigurationManager>>(*startup));
        installed.push_back(std::make_shared<platform::InstallGuard<LocationManager>>(*location));
        installed.push_back(std::make_shared<platform::InstallGuard<SonvaleTrackLocationService>>(*trackLocation));
        installed.push_back(std::make_shared<platform::InstallGuard<PlayerTips>>(tips));
        installed.push_back(std::make_shared<platform::InstallGuard<UserSettings>>(*settings));
        // What the models the screens make are made on.
        fillScreens();
        installed.push_back(std::make_shared<platform::InstallGuard<ScreenServices>>(screens));
    }

    // The screens' services of this fixture.
    void fillScreens()
    {
        screens.buildSettings = &platform::BuildSettings::shared();
        screens.notifications = &platform::NotificationCenter::defaultCenter();
        screens.defaults = &defaults;
        screens.configuration = &config;
        screens.player = music.get();
        screens.layer = layers.get();
        screens.scheduler = &scheduler;
        screens.settings = settings.get();
        screens.actionQueue = &queue;
        screens.startup = startup.get();
        screens.location = location.get();
        screens.trackLocation = trackLocation.get();
        screens.router = &router;
        screens.tips = &tips;
    }

    void TearDown() override
    {
        vm.reset();
        installed.clear();
        CoordinatorTest::TearDown();
    }

    void advance(qint64 ms)
    {
        clock.clock.advance(ms);
        drainEvents();
    }

    // The start-up run of a first appearance, until the drain runs and its first check has run (which
    // starts playback).
    void startUp()
    {
        // A listener who answered the onboarding: playback and the tips are queued.
        const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
        scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard)));
        vm->appear();
        ASSERT_TRUE(waitUntil([&] { return vm->isDraining(); }, 20000));
        ASSERT_TRUE(music->isReady());
        drainEvents();
    }

    SleepTimerModel &timer() { return *vm->sleepTimer(); }
    PlayerPanels::Phase phase(PlayerPanels::Panel panel) { return vm->panels()->phaseOf(panel); }

    int count(const char *event) const { return int(recorded.events(QString::fromLatin1(event)).size()); }
    void post(const QString &name) { platform::NotificationCenter::defaultCenter().post(name); }

    FakeTips tips;
    Router router;
    ScreenServices screens;
    FakePositionSource *source = nullptr;
    std::unique_ptr<platform::LocationProvider> provider;
    std::unique_ptr<LocationManager> location;
    std::unique_ptr<SonvaleTrackLocationService> trackLocation;
    std::unique_ptr<SonvaleConfigurationManager> startup;
    std::unique_ptr<PlayerViewModel> vm;
    std::vector<std::shared_ptr<void>> installed;
};

} // namespace sv::test
