#pragma once

#include "platform/Clock.h"
#include "platform/Logger.h"
#include "player/LocationConsentModel.h"
#include "player/PlayerPanels.h"
#include "player/SleepTimerModel.h"
#include "playback/MusicManager.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace sv {

class ConfigurationService;
class LayerManager;
class PlayerTips;
class Router;
class SonvaleConfigurationManager;
class SVActionQueueService;
class TaskManager;
class UserSettings;
struct ScreenServices;

namespace platform {
class BuildSettings;
class NotificationCenter;
}

// The player screen's model: the start-up configuration and the drain of the start-up actions, the
// playback actions, the title's clicks, the volume drag and the settings push. Its parts: the panels'
// state (`panels`), the sleep timer (`sleepTimer`) and the location popups (`location`). Created by
// the screen with no arguments; it takes the services the composition root installed for the screens.
// Main thread only.
class PlayerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Playback as the screen shows it.
    Q_PROPERTY(bool isReady READ isReady NOTIFY playbackChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY playbackChanged)
    Q_PROPERTY(bool isCrossfading READ isCrossfading NOTIFY playbackChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(QString locationName READ locationName NOTIFY sessionChanged)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY sessionChanged)
    Q_PROPERTY(bool usesMetricSystem READ usesMetricSystem NOTIFY sessionChanged)
    Q_PROPERTY(double mainVolume READ mainVolume NOTIFY volumesChanged)
    Q_PROPERTY(double layerVolume READ layerVolume NOTIFY volumesChanged)
    Q_PROPERTY(bool pulseActive READ pulseActive NOTIFY volumesChanged)
    Q_PROPERTY(QStringList activeTips READ activeTips NOTIFY activeTipsChanged)

    // The panels over the screen, the sleep timer and the location popups: parts of their own.
    Q_PROPERTY(sv::PlayerPanels *panels READ panels CONSTANT)
    Q_PROPERTY(sv::SleepTimerModel *sleepTimer READ sleepTimer CONSTANT)
    Q_PROPERTY(sv::LocationConsentModel *location READ location CONSTANT)

    // The screen's own flags.
    Q_PROPERTY(bool canShowControls READ canShowControls NOTIFY screenChanged)
    Q_PROPERTY(bool canShowFailureScreen READ canShowFailureScreen NOTIFY screenChanged)
    Q_PROPERTY(bool isAlreadyPlayedSong READ isAlreadyPlayedSong NOTIFY screenChanged)

    // The volume drag.
    Q_PROPERTY(QString persantageVolume READ persantageVolume NOTIFY dragChanged)
    Q_PROPERTY(bool isPressingVolume READ isPressingVolume NOTIFY dragChanged)

public:
    static constexpr int kDrainIntervalMs = 1000;
    static constexpr int kCloseDelayMs = PlayerPanels::kCloseDelayMs;
    static constexpr int kTipsDelayMs = 300;
    static constexpr int kTipsShownMs = 10000;

    // On the services the composition root installed for the screens.
    explicit PlayerViewModel(QObject *parent = nullptr);
    // Every service it works with is required (a missing one ends the process, naming it) but the
    // tips: without them no tips are shown.
    explicit PlayerViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~PlayerViewModel() override;

    bool isReady() const;
    bool isPaused() const;
    bool isCrossfading() const;
    bool hasSession() const;
    QString locationName() const;
    QString temperatureText() const;
    bool usesMetricSystem() const;
    double mainVolume() const;
    double layerVolume() const { return m_layerVolume; }
    bool pulseActive() const;
    QStringList activeTips() const;

    PlayerPanels *panels() { return &m_panels; }
    SleepTimerModel *sleepTimer() { return &m_sleepTimer; }
    LocationConsentModel *location() { return &m_locationModel; }
    bool canShowControls() const { return m_canShowControls; }
    bool canShowFailureScreen() const { return m_canShowFailureScreen; }
    bool isAlreadyPlayedSong() const { return m_isAlreadyPlayedSong; }

    QString persantageVolume() const { return m_persantageVolume; }
    bool isPressingVolume() const { return m_isPressingVolume; }

    bool isDraining() const { return m_drainTimer.isActive(); }

    // First appearance of the screen: becomes the screen that shows the player and runs the configuration.
    Q_INVOKABLE void appear();
    QCoro::Task<> runConfiguration();
    void startActionChecking();
    void checkActionQueue();
    void showTooltipsLater();
    QCoro::Task<> updateUserSettings();

    // The screen's shared operations.
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void refreshMainTrack();

    // The playback control.
    Q_INVOKABLE void play();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void refresh();
    // One step of a volume drag: `startY` the drag's start, `currentY` where it is now, both in the
    // control's coordinates, and `height` the control's height. Returns whether the step was taken.
    Q_INVOKABLE bool dragVolume(double startY, double currentY, double height);
    Q_INVOKABLE void endVolumeDrag();

    // The refresh modal.
    Q_INVOKABLE void refreshConfirmed();
    Q_INVOKABLE void refreshClosed();

    // The bottom bar (nothing while crossfading) and the panels' own close controls.
    Q_INVOKABLE void openLayers();
    Q_INVOKABLE void openMixer();
    Q_INVOKABLE void openTimer();
    Q_INVOKABLE void openPulse();
    Q_INVOKABLE void closeLayers();
    Q_INVOKABLE void closeMixer();
    Q_INVOKABLE void closeTimer();
    Q_INVOKABLE void closePulse();

    // The title and its popups.
    Q_INVOKABLE void checkLocation();
    Q_INVOKABLE void switchTemperatureUnit();

    // The audio-device notice's action, the wizard's end, a click on the screen, the side menu.
    Q_INVOKABLE void failureScreenAppeared();
    Q_INVOKABLE void failureScreenAction();
    // The wizard over the screen has gone (or there is none to show): the start-up action is done.
    Q_INVOKABLE void onboardingClosed();
    Q_INVOKABLE void dismissTips();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openSideMenu();

    // The percentage text of a volume from 0 to 1.
    static QString percentText(float volume);

Q_SIGNALS:
    void playbackChanged();
    void sessionChanged();
    void volumesChanged();
    void activeTipsChanged();
    void screenChanged();
    void dragChanged();
    // The refresh modal appeared (analytics is sent by the model).
    void refreshModalShown();

private:
    void observeNotifications();
    void panelClosing(PlayerPanels::Panel panel);
    void track(const AnalyticEvent &event) const;
    void refreshLayerVolume();
    void executeNextWhenReady();
    void scheduleTips();
    template<typename T>
    void setFlag(T &member, T value, void (PlayerViewModel::*signal)());

    MusicManager &m_player;
    TaskManager &m_scheduler;
    LayerManager &m_layer;
    ConfigurationService &m_configuration;
    SVActionQueueService &m_queueActionService;
    SonvaleConfigurationManager &m_sonvaleConfiguration;
    UserSettings &m_settings;
    QPointer<PlayerTips> m_tips;
    Router &m_router;
    platform::NotificationCenter &m_notifications;
    const platform::BuildSettings &m_buildSettings;
    AnalyticManager m_analytics;
    const platform::Logger m_logger{"PlayerViewViewModel", "player"};

    platform::Timer m_drainTimer;
    platform::Timer m_tipsTimer;
    platform::Timer m_tipsDismissTimer;

    PlayerPanels m_panels;
    SleepTimerModel m_sleepTimer;
    LocationConsentModel m_locationModel;

    bool m_appeared = false;
    bool m_canShowControls = false, m_canShowFailureScreen = false;
    bool m_isAlreadyPlayedSong = false;

    QString m_persantageVolume;
    bool m_isPressingVolume = false;
    double m_startDragValue = 0;
    double m_layerVolume = 0;
};

} // namespace sv
