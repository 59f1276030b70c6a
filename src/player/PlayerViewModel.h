#pragma once

#include "platform/Clock.h"
#include "platform/Logger.h"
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
class LocationManager;
class PlayerTips;
class SonvaleConfigurationManager;
class SonvaleRepository;
class SonvaleTrackLocationService;
class SVActionQueueService;
class TaskManager;

namespace platform {
class LocationProvider;
}

// The player screen's model: the start-up configuration and the drain of the start-up actions, the
// panels' and popups' flags, the playback and sleep-timer actions, the countdown, the location and
// temperature title, the volume drag and the settings push. Created by the screen with no arguments;
// it takes the application's services itself. Main thread only.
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

    // The screen's layers.
    Q_PROPERTY(bool showLayers READ showLayers WRITE setShowLayers NOTIFY panelsChanged)
    Q_PROPERTY(bool showMixer READ showMixer WRITE setShowMixer NOTIFY panelsChanged)
    Q_PROPERTY(bool showTimer READ showTimer WRITE setShowTimer NOTIFY panelsChanged)
    Q_PROPERTY(bool showPulse READ showPulse WRITE setShowPulse NOTIFY panelsChanged)
    Q_PROPERTY(bool showRefresh READ showRefresh WRITE setShowRefresh NOTIFY panelsChanged)
    Q_PROPERTY(bool isPresentedLayer READ isPresentedLayer WRITE setIsPresentedLayer NOTIFY panelsChanged)
    Q_PROPERTY(bool isPresentedMixer READ isPresentedMixer WRITE setIsPresentedMixer NOTIFY panelsChanged)
    Q_PROPERTY(bool isPresentedTimer READ isPresentedTimer WRITE setIsPresentedTimer NOTIFY panelsChanged)
    Q_PROPERTY(bool isPresentedPulse READ isPresentedPulse WRITE setIsPresentedPulse NOTIFY panelsChanged)
    Q_PROPERTY(bool isPresentedRefresh READ isPresentedRefresh WRITE setIsPresentedRefresh NOTIFY panelsChanged)
    Q_PROPERTY(bool canShowControls READ canShowControls NOTIFY panelsChanged)
    Q_PROPERTY(bool canShowFailureScreen READ canShowFailureScreen NOTIFY panelsChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY panelsChanged)
    Q_PROPERTY(bool showLocationPermissionRequired READ showLocationPermissionRequired NOTIFY panelsChanged)
    Q_PROPERTY(bool showMacLocationUsagePopup READ showMacLocationUsagePopup NOTIFY panelsChanged)
    Q_PROPERTY(bool showLocationConsent READ showLocationConsent NOTIFY panelsChanged)
    Q_PROPERTY(bool showLocationSettingsNotice READ showLocationSettingsNotice NOTIFY panelsChanged)
    Q_PROPERTY(bool isAlreadyPlayedSong READ isAlreadyPlayedSong NOTIFY panelsChanged)

    // The volume drag.
    Q_PROPERTY(QString persantageVolume READ persantageVolume NOTIFY dragChanged)
    Q_PROPERTY(bool isPressingVolume READ isPressingVolume NOTIFY dragChanged)

    // The sleep timer.
    Q_PROPERTY(double timerTime READ timerTime WRITE setTimerTime NOTIFY timerChanged)
    Q_PROPERTY(QVariant countdownTimer READ countdownTimerValue NOTIFY timerChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY timerChanged)
    Q_PROPERTY(double timerTick READ timerTick NOTIFY timerChanged)
    Q_PROPERTY(bool isPausedTimer READ isPausedTimer NOTIFY timerChanged)

public:
    // What the model works with. Every member is required; the no-argument constructor takes the
    // application's instances. Tips may be absent (no tips are shown then).
    struct Services {
        MusicManager *player = nullptr;
        TaskManager *scheduler = nullptr;
        LayerManager *layer = nullptr;
        ConfigurationService *configuration = nullptr;
        SVActionQueueService *queueActionService = nullptr;
        SonvaleConfigurationManager *sonvaleConfiguration = nullptr;
        LocationManager *location = nullptr;
        SonvaleTrackLocationService *trackLocation = nullptr;
        PlayerTips *tips = nullptr;
        std::optional<AnalyticManager> analytics;
    };

    static constexpr int kDrainIntervalMs = 1000;
    static constexpr int kTickerIntervalMs = 100;
    static constexpr int kCloseDelayMs = 300;
    static constexpr int kTipsDelayMs = 300;
    static constexpr int kTipsShownMs = 10000;

    explicit PlayerViewModel(QObject *parent = nullptr);
    explicit PlayerViewModel(Services services, QObject *parent = nullptr);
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

    bool showLayers() const { return m_showLayers; }
    bool showMixer() const { return m_showMixer; }
    bool showTimer() const { return m_showTimer; }
    bool showPulse() const { return m_showPulse; }
    bool showRefresh() const { return m_showRefresh; }
    bool isPresentedLayer() const { return m_isPresentedLayer; }
    bool isPresentedMixer() const { return m_isPresentedMixer; }
    bool isPresentedTimer() const { return m_isPresentedTimer; }
    bool isPresentedPulse() const { return m_isPresentedPulse; }
    bool isPresentedRefresh() const { return m_isPresentedRefresh; }
    bool canShowControls() const { return m_canShowControls; }
    bool canShowFailureScreen() const { return m_canShowFailureScreen; }
    bool showOnboarding() const { return m_showOnboarding; }
    bool showLocationPermissionRequired() const { return m_showLocationPermissionRequired; }
    bool showMacLocationUsagePopup() const { return m_showMacLocationUsagePopup; }
    bool showLocationConsent() const { return m_showLocationConsent; }
    bool showLocationSettingsNotice() const { return m_showLocationSettingsNotice; }
    bool isAlreadyPlayedSong() const { return m_isAlreadyPlayedSong; }
    void setShowLayers(bool value);
    void setShowMixer(bool value);
    void setShowTimer(bool value);
    void setShowPulse(bool value);
    void setShowRefresh(bool value);
    void setShowOnboarding(bool value);
    void setIsPresentedLayer(bool value);
    // Mirrored into showMixer, as the mixer's own close control hides it at once.
    void setIsPresentedMixer(bool value);
    void setIsPresentedTimer(bool value);
    void setIsPresentedPulse(bool value);
    void setIsPresentedRefresh(bool value);

    QString persantageVolume() const { return m_persantageVolume; }
    bool isPressingVolume() const { return m_isPressingVolume; }

    double timerTime() const { return m_timerTime; }
    // Stores the value and applies it: another value than -1 arms the sleep stop; -1 stops the
    // ticker, drops the sleep stop and clears the countdown.
    void setTimerTime(double value);
    std::optional<double> countdownTimer() const { return m_countdownTimer; }
    QVariant countdownTimerValue() const;
    QString countdownText() const;
    double timerTick() const { return m_timerTick; }
    bool isPausedTimer() const { return m_isPausedTimer; }
    bool isDraining() const { return m_drainTimer.isActive(); }
    bool isTicking() const { return m_ticker.isActive(); }

    // First appearance of the screen: becomes the screen that shows the player and runs the configuration.
    Q_INVOKABLE void appear();
    QCoro::Task<> runConfiguration();
    void startActionChecking();
    void checkActionQueue();
    void showTooltipsLater();
    QCoro::Task<> updateUserSettings();
    Q_INVOKABLE void openLocationPrivacySettings();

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

    // The sleep timer panel.
    Q_INVOKABLE void startSleepTimer(double seconds);
    Q_INVOKABLE void cancelSleepTimer();
    Q_INVOKABLE void pauseOrContinueSleepTimer();
    Q_INVOKABLE void startCountdownTicker();
    Q_INVOKABLE void togglePausedTimer();
    void countdownTick();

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
    Q_INVOKABLE void locationPermissionAction();
    Q_INVOKABLE void locationPermissionLater();
    Q_INVOKABLE void dismissLocationInfo();
    Q_INVOKABLE void dismissLocationSettingsNotice();
    Q_INVOKABLE void answerLocationConsent(bool granted);

    // The audio-device notice's action, the wizard's end, a click on the screen, the side menu.
    Q_INVOKABLE void failureScreenAppeared();
    Q_INVOKABLE void failureScreenAction();
    Q_INVOKABLE void onboardingClosed();
    Q_INVOKABLE void dismissTips();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void openSideMenu();

    // The display of the timer: whole seconds, clamped at 0.
    static QString durationText(double seconds);
    // The percentage text of a volume from 0 to 1.
    static QString percentText(float volume);

Q_SIGNALS:
    void playbackChanged();
    void sessionChanged();
    void volumesChanged();
    void activeTipsChanged();
    void panelsChanged();
    void dragChanged();
    void timerChanged();
    // The refresh modal appeared (analytics is sent by the model).
    void refreshModalShown();

private:
    void observeNotifications();
    void track(const AnalyticEvent &event) const;
    void endTimerEarly();
    void timerFinished();
    void applyTimerTime();
    void updateCountdown();
    void refreshLayerVolume();
    void executeNextWhenReady();
    void scheduleTips();
    void locationAnswered(bool authorized);
    void hideLater(platform::Timer &timer, bool &flag);
    template<typename T>
    void setFlag(T &member, T value, void (PlayerViewModel::*signal)());

    MusicManager &m_player;
    TaskManager &m_scheduler;
    LayerManager &m_layer;
    ConfigurationService &m_configuration;
    SVActionQueueService &m_queueActionService;
    SonvaleConfigurationManager &m_sonvaleConfiguration;
    LocationManager &m_location;
    SonvaleTrackLocationService &m_trackLocation;
    QPointer<PlayerTips> m_tips;
    AnalyticManager m_analytics;
    const platform::Logger m_logger{"PlayerViewViewModel", "player"};

    platform::Timer m_ticker;
    platform::Timer m_drainTimer;
    platform::Timer m_tipsTimer;
    platform::Timer m_tipsDismissTimer;
    platform::Timer m_hidePulse, m_hideTimer, m_hideLayers, m_hideRefresh;

    bool m_appeared = false;
    bool m_showLayers = false, m_showMixer = false, m_showTimer = false, m_showPulse = false;
    bool m_showRefresh = false;
    bool m_isPresentedLayer = false, m_isPresentedMixer = false, m_isPresentedTimer = false;
    bool m_isPresentedPulse = false, m_isPresentedRefresh = false;
    bool m_canShowControls = false, m_canShowFailureScreen = false, m_showOnboarding = false;
    bool m_showLocationPermissionRequired = false, m_showMacLocationUsagePopup = false;
    bool m_showLocationConsent = false, m_showLocationSettingsNotice = false;
    bool m_isAlreadyPlayedSong = false;
    bool m_consentAsked = false; // the location question waits for the answer of this screen

    QString m_persantageVolume;
    bool m_isPressingVolume = false;
    double m_startDragValue = 0;
    double m_layerVolume = 0;

    double m_timerTime = 0;
    std::optional<double> m_countdownTimer;
    double m_timerTick = 0;
    bool m_isPausedTimer = false;
};

} // namespace sv
