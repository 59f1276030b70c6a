#include "player/PlayerViewModel.h"

#include "appcore/Router.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "core/DurationText.h"
#include "core/NotificationNames.h"
#include "platform/BuildSettings.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/LocationProvider.h"
#include "player/PlayerTips.h"
#include "playback/ActionQueue.h"
#include "playback/LayerManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "playback/TaskManager.h"
#include "platform/Installed.h"
#include "services/ConfigurationService.h"
#include "services/device/LocationManager.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <iostream>

namespace sv {

namespace {

PlayerViewModel::Services sharedServices()
{
    PlayerViewModel::Services s;
    s.player = &MusicManager::shared();
    s.scheduler = &TaskManager::shared();
    s.layer = &LayerManager::shared();
    s.configuration = &ConfigurationService::shared();
    s.queueActionService = &SVActionQueueService::shared();
    s.sonvaleConfiguration = &SonvaleConfigurationManager::shared();
    s.location = &LocationManager::shared();
    s.trackLocation = &SonvaleTrackLocationService::shared();
    s.tips = platform::Installed<PlayerTips>::find();
    return s;
}

void printLine(const QString &text) { std::cout << text.toStdString() << std::endl; }

double nowSeconds() { return double(platform::Clock::instance().now().toMSecsSinceEpoch()) / 1000.0; }

} // namespace

PlayerViewModel::PlayerViewModel(QObject *parent) : PlayerViewModel(sharedServices(), parent) {}

PlayerViewModel::PlayerViewModel(Services services, QObject *parent)
    : QObject(parent),
      m_player(platform::required(services.player, "the music manager")),
      m_scheduler(platform::required(services.scheduler, "the task manager")),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_queueActionService(platform::required(services.queueActionService, "the action queue")),
      m_sonvaleConfiguration(platform::required(services.sonvaleConfiguration, "the start-up coordinator")),
      m_location(platform::required(services.location, "the location manager")),
      m_trackLocation(platform::required(services.trackLocation, "the location service")),
      m_tips(services.tips),
      m_analytics(services.analytics ? std::move(*services.analytics) : AnalyticManager())
{
    connect(&m_player, &MusicManager::isReadyChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::isPausedChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::isCrossfadingChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::sessionChanged, this, &PlayerViewModel::sessionChanged);
    connect(&m_configuration, &ConfigurationService::usesMetricSystemChanged, this, &PlayerViewModel::sessionChanged);
    connect(&m_player.beatsPlayer(), &audio::LocalAudioPlayerManager::volumeChanged, this,
            &PlayerViewModel::volumesChanged);
    if (m_tips)
        connect(m_tips, &PlayerTips::activeTipsChanged, this, &PlayerViewModel::activeTipsChanged);

    // The location question is asked on this screen while it lives.
    connect(&m_location.manager(), &platform::LocationProvider::consentRequested, this, [this] {
        m_consentAsked = true;
        setFlag(m_showLocationConsent, true, &PlayerViewModel::panelsChanged);
    });

    observeNotifications();
    refreshLayerVolume();
    m_logger.debug(QStringLiteral("👻 PlayerViewModel initialized"));
}

PlayerViewModel::~PlayerViewModel()
{
    m_ticker.stop();
    m_drainTimer.stop();
}

// ---- published state ----------------------------------------------------------------------------

bool PlayerViewModel::isReady() const { return m_player.isReady(); }
bool PlayerViewModel::isPaused() const { return m_player.isPaused(); }
bool PlayerViewModel::isCrossfading() const { return m_player.isCrossfading(); }
bool PlayerViewModel::hasSession() const { return m_player.session().has_value(); }
QString PlayerViewModel::locationName() const { return m_player.session() ? m_player.session()->location : QString(); }
bool PlayerViewModel::usesMetricSystem() const { return m_configuration.usesMetricSystem(); }
double PlayerViewModel::mainVolume() const { return double(m_player.mainPlayer().player().volume()); }
bool PlayerViewModel::pulseActive() const { return m_player.beatsPlayer().volume() > 0; }
QStringList PlayerViewModel::activeTips() const
{
    const PlayerTips *tips = m_tips.data();
    return tips ? tips->activeTips() : QStringList();
}

QString PlayerViewModel::temperatureText() const
{
    const auto &session = m_player.session();
    if (!session)
        return {};
    return m_configuration.usesMetricSystem() ? session->weatherC : session->weatherF;
}

template<typename T>
void PlayerViewModel::setFlag(T &member, T value, void (PlayerViewModel::*signal)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*signal)();
}

void PlayerViewModel::setShowLayers(bool value) { setFlag(m_showLayers, value, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setShowMixer(bool value) { setFlag(m_showMixer, value, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setShowTimer(bool value) { setFlag(m_showTimer, value, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setShowPulse(bool value) { setFlag(m_showPulse, value, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setShowRefresh(bool value)
{
    m_hideRefresh.stop();
    setFlag(m_showRefresh, value, &PlayerViewModel::panelsChanged);
}
void PlayerViewModel::setIsPresentedLayer(bool v) { setFlag(m_isPresentedLayer, v, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setIsPresentedTimer(bool v) { setFlag(m_isPresentedTimer, v, &PlayerViewModel::panelsChanged); }
void PlayerViewModel::setIsPresentedPulse(bool v) { setFlag(m_isPresentedPulse, v, &PlayerViewModel::panelsChanged); }

void PlayerViewModel::setIsPresentedRefresh(bool value)
{
    setFlag(m_isPresentedRefresh, value, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::setIsPresentedMixer(bool value)
{
    setFlag(m_isPresentedMixer, value, &PlayerViewModel::panelsChanged);
    setShowMixer(value);
}

void PlayerViewModel::setShowOnboarding(bool value)
{
    const bool closed = m_showOnboarding && !value;
    setFlag(m_showOnboarding, value, &PlayerViewModel::panelsChanged);
    if (closed)
        onboardingClosed();
}

// The presented flag goes at once, the shown flag 0.3 s later (the backdrop's fade).
void PlayerViewModel::hideLater(platform::Timer &timer, bool &flag)
{
    // The timer is a member: it goes with the model.
    bool *target = &flag;
    timer.startOnce(kCloseDelayMs, [this, target] { setFlag(*target, false, &PlayerViewModel::panelsChanged); });
}

void PlayerViewModel::track(const AnalyticEvent &event) const { m_analytics.send(event); }

// ---- start-up -----------------------------------------------------------------------------------

void PlayerViewModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_player.setPlayerScreen(this); // main-player states are not acted on from here on
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        if (PlayerViewModel *model = self.data())
            co_await model->runConfiguration();
    });
}

QCoro::Task<> PlayerViewModel::runConfiguration()
{
    const QPointer<PlayerViewModel> self(this);
    co_await m_sonvaleConfiguration.configure();
    if (!self)
        co_return;
    printLine(QStringLiteral("\"👻 sonvale configuration completed\""));
    startActionChecking();
}

void PlayerViewModel::startActionChecking()
{
    m_drainTimer.stop();
    m_drainTimer.start(kDrainIntervalMs, [this] { checkActionQueue(); });
}

void PlayerViewModel::checkActionQueue()
{
    printLine(QStringLiteral("👻 Checking timer"));
    if (m_queueActionService.actionsQueue().isEmpty()) {
        m_drainTimer.stop();
        m_logger.debug(QStringLiteral("👻 Checking timer finished"));
        return;
    }
    if (m_queueActionService.currentAction()) {
        m_logger.debug(QStringLiteral("👻 No action to execute"));
        return;
    }
    const QPointer<PlayerViewModel> self(this);
    platform::runLaterOnMain(this, [self] {
        if (PlayerViewModel *model = self.data())
            model->executeNextWhenReady();
    });
}

void PlayerViewModel::executeNextWhenReady()
{
    if (!m_player.isReady())
        return;
    // A tick queued before the previous execution could find an action current by now.
    if (m_queueActionService.currentAction() || m_queueActionService.actionsQueue().isEmpty())
        return;
    m_logger.debug(QStringLiteral("👻 Checking timer executeAction"));
    m_queueActionService.executeNext();
}

void PlayerViewModel::showTooltipsLater()
{
    PlayerTips *tips = m_tips.data();
    if (!tips)
        return;
    tips->restore(PlayerTips::allTips());
    // The timers are members: they go with the model.
    m_tipsTimer.startOnce(kTipsDelayMs, [this] { scheduleTips(); });
}

void PlayerViewModel::scheduleTips()
{
    PlayerTips *tips = m_tips.data();
    if (!tips)
        return;
    const QStringList seen = tips->shownTips();
    for (const QString &tip : PlayerTips::allTips())
        if (!seen.contains(tip))
            tips->show(tip);
    m_tipsDismissTimer.startOnce(kTipsShownMs, [this] {
        if (PlayerTips *t = m_tips.data())
            t->dismissAll(PlayerTips::allTips());
    });
}

// ---- notifications ------------------------------------------------------------------------------

void PlayerViewModel::observeNotifications()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    auto on = [&](const QString &name, void (PlayerViewModel::*handler)()) {
        center.observe(name, this, [this, handler](const QVariantMap &) { (this->*handler)(); });
    };
    center.observe(NotificationName::showTooltipAction, this, [this](const QVariantMap &) {
        showTooltipsLater();
        m_queueActionService.remove(QStringLiteral("showTooltip"));
    });
    center.observe(NotificationName::showMainPlayerAndPlayAction, this, [this](const QVariantMap &) {
        m_logger.debug(QStringLiteral("showMainPlayerAndPlayAction Player view"));
        if (!m_player.isReady())
            return;
        togglePlayback();
        setFlag(m_canShowControls, true, &PlayerViewModel::panelsChanged);
        m_queueActionService.remove(QStringLiteral("showMainPlayerAndPlay"));
    });
    on(NotificationName::stopPlayPlayerHotkey, &PlayerViewModel::endTimerEarly);
    center.observe(NotificationName::refreshSonvale, this, [this](const QVariantMap &) {
        if (m_player.isCrossfading())
            return;
        track(AnalyticEvent::refreshAfterPlayerFailed);
        refreshMainTrack();
    });
    center.observe(NotificationName::systemRefreshSonvale, this, [this](const QVariantMap &) {
        setFlag(m_canShowFailureScreen, true, &PlayerViewModel::panelsChanged);
    });
    center.observe(NotificationName::systemStopRefreshSonvale, this, [this](const QVariantMap &) {
        setFlag(m_canShowFailureScreen, false, &PlayerViewModel::panelsChanged);
    });
    center.observe(NotificationName::onboardingClosedByDoItLaterTapped, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            togglePlayback();
    });
    center.observe(NotificationName::showOnboardingAction, this, [this](const QVariantMap &) {
        m_player.pauseAll(1);
        setFlag(m_showOnboarding, true, &PlayerViewModel::panelsChanged);
    });
    // The menus' panel shortcuts reach the bottom bar, which is there only once playback is ready.
    center.observe(NotificationName::openCloseMixerShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            setShowMixer(!m_showMixer);
    });
    center.observe(NotificationName::openCloseTimerShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            setShowTimer(!m_showTimer);
    });
    center.observe(NotificationName::openCloseLayersShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            setShowLayers(!m_showLayers);
    });
    center.observe(NotificationName::layerVolumeChanged, this, [this](const QVariantMap &) { refreshLayerVolume(); });
    center.observe(NotificationName::soundscapeVolumeChanged, this,
                   [this](const QVariantMap &) { Q_EMIT volumesChanged(); });
}

void PlayerViewModel::refreshLayerVolume()
{
    const double value = double(m_player.layerPlayer().maxLayerVolume().value_or(0.0f));
    if (value == m_layerVolume)
        return;
    m_layerVolume = value;
    Q_EMIT volumesChanged();
}

// ---- playback -----------------------------------------------------------------------------------

void PlayerViewModel::togglePlayback()
{
    using audio::MusicPlayerState;
    switch (m_player.mainStateHeard()) {
    case MusicPlayerState::playing:
    case MusicPlayerState::crossfading:
    case MusicPlayerState::autocrossfade:
        m_player.pauseAll(1);
        break;
    case MusicPlayerState::stopped:
    case MusicPlayerState::paused:
        m_player.playAll();
        break;
    }
}

void PlayerViewModel::refreshMainTrack()
{
    if (m_player.isCrossfading() || !m_player.isReady())
        return;
    m_player.logger().debug(QStringLiteral("refreshing main player"));
    if (m_player.mainStreamPlayer().state() == audio::MusicPlayerState::paused) {
        m_player.playAll();
        return;
    }
    track(AnalyticEvent::refresh);
    m_player.refreshAfterFailure();
}

void PlayerViewModel::play()
{
    if (m_player.isCrossfading())
        return;
    track(AnalyticEvent::play);
    if (!m_player.isReady())
        return;
    togglePlayback();
    if (m_isAlreadyPlayedSong)
        endTimerEarly();
    setFlag(m_isAlreadyPlayedSong, true, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::stop()
{
    if (m_player.isCrossfading())
        return;
    track(AnalyticEvent::pause);
    if (!m_player.isReady())
        return;
    togglePlayback();
    endTimerEarly();
}

void PlayerViewModel::refresh()
{
    if (m_player.isCrossfading())
        return;
    track(AnalyticEvent::refresh);
    m_hideRefresh.stop();
    const bool open = !m_showRefresh;
    setFlag(m_showRefresh, open, &PlayerViewModel::panelsChanged);
    if (open) {
        track(AnalyticEvent::userRefreshModal);
        Q_EMIT refreshModalShown();
    }
}

void PlayerViewModel::refreshConfirmed()
{
    refreshMainTrack();
    refreshClosed();
}

void PlayerViewModel::refreshClosed()
{
    setIsPresentedRefresh(false);
    hideLater(m_hideRefresh, m_showRefresh);
}

QString PlayerViewModel::percentText(float volume) { return QString::number(int(volume * 100.0f)) + u'%'; }

bool PlayerViewModel::dragVolume(double startY, double currentY, double height)
{
    if (m_player.isCrossfading())
        return false;
    // A zero-size control or a position that is not a number must not reach the mixer.
    if (!(height > 0) || !std::isfinite(height) || !std::isfinite(startY) || !std::isfinite(currentY))
        return false;
    if (!m_isPressingVolume)
        m_startDragValue = startY;
    const float delta = float((m_startDragValue - currentY) / height);
    float volume = m_player.mainPlayer().player().volume() + delta;
    if (volume <= 0)
        volume = 0;
    if (volume > 1)
        volume = 1;
    m_player.mainPlayer().setVolume(volume);
    const QString text = percentText(volume);
    m_startDragValue = currentY;
    const bool changed = text != m_persantageVolume || !m_isPressingVolume;
    m_persantageVolume = text;
    m_isPressingVolume = true;
    if (changed)
        Q_EMIT dragChanged();
    return true; // the new volume comes back as "soundscape volume is changed"
}

void PlayerViewModel::endVolumeDrag()
{
    if (!m_isPressingVolume)
        return;
    m_isPressingVolume = false;
    Q_EMIT dragChanged();
}

// ---- sleep timer --------------------------------------------------------------------------------

void PlayerViewModel::setTimerTime(double value)
{
    m_timerTime = value;
    applyTimerTime();
    Q_EMIT timerChanged();
}

void PlayerViewModel::applyTimerTime()
{
    if (m_timerTime != -1) {
        m_player.startTimer(m_timerTime);
        updateCountdown();
        return;
    }
    m_ticker.stop();
    m_player.cancelTimer();
    m_countdownTimer.reset();
}

void PlayerViewModel::updateCountdown()
{
    const auto ends = m_scheduler.taskEnds();
    if (!ends) {
        m_countdownTimer.reset();
        return;
    }
    // A late tick never shows time below zero.
    const double left = double(platform::Clock::instance().now().msecsTo(*ends)) / 1000.0;
    m_countdownTimer = std::max(0.0, left);
}

QVariant PlayerViewModel::countdownTimerValue() const
{
    return m_countdownTimer ? QVariant(*m_countdownTimer) : QVariant();
}

QString PlayerViewModel::durationText(double seconds) { return sv::durationText(std::max(0.0, seconds)); }

QString PlayerViewModel::countdownText() const
{
    return m_countdownTimer ? durationText(*m_countdownTimer) : QString();
}

void PlayerViewModel::startCountdownTicker()
{
    m_ticker.stop();
    m_ticker.start(kTickerIntervalMs, [this] { countdownTick(); });
}

void PlayerViewModel::countdownTick()
{
    if (m_isPausedTimer)
        return;
    m_timerTick = nowSeconds();
    updateCountdown();
    Q_EMIT timerChanged();
}

void PlayerViewModel::togglePausedTimer()
{
    if (!m_scheduler.taskEnds())
        return;
    m_isPausedTimer = !m_isPausedTimer;
    Q_EMIT timerChanged();
}

void PlayerViewModel::startSleepTimer(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return;
    m_isPausedTimer = false;
    setTimerTime(seconds);
    const QPointer<PlayerViewModel> self(this);
    m_scheduler.start(seconds, [self] {
        if (PlayerViewModel *model = self.data())
            model->timerFinished();
    });
    track(AnalyticEvent::timerStarted);
    startCountdownTicker();
}

// Every early end of the timer: the countdown goes too, so no completion is reported later.
void PlayerViewModel::endTimerEarly()
{
    setTimerTime(-1);
    m_scheduler.abort();
    if (m_isPausedTimer) {
        m_isPausedTimer = false;
        Q_EMIT timerChanged();
    }
}

void PlayerViewModel::cancelSleepTimer()
{
    endTimerEarly();
    track(AnalyticEvent::timerCanceled);
}

void PlayerViewModel::timerFinished()
{
    // The sleep stop and the countdown come due together; the stop is not dropped when its
    // timer has not fired yet.
    if (m_player.hasTimerTask())
        m_player.pauseAll(MusicManager::kSleepFadeSeconds);
    m_isPausedTimer = false;
    setTimerTime(-1);
    track(AnalyticEvent::timerFinished);
}

void PlayerViewModel::pauseOrContinueSleepTimer()
{
    // Without a countdown there is nothing to pause or continue.
    if (!m_scheduler.taskEnds())
        return;
    togglePausedTimer();
    if (m_isPausedTimer) {
        m_scheduler.setPausedDate(platform::Clock::instance().now());
        m_player.pauseAll(1);
        track(AnalyticEvent::timerPaused);
    } else {
        track(AnalyticEvent::timerContinued);
        m_scheduler.pauseOrResume();
        m_player.playAll();
        updateCountdown();
        Q_EMIT timerChanged();
    }
}

// ---- panels -------------------------------------------------------------------------------------

void PlayerViewModel::openLayers()
{
    if (!m_player.isCrossfading())
        setShowLayers(!m_showLayers);
}

void PlayerViewModel::openMixer()
{
    if (!m_player.isCrossfading())
        setShowMixer(!m_showMixer);
}

void PlayerViewModel::openTimer()
{
    if (!m_player.isCrossfading())
        setShowTimer(!m_showTimer);
}

void PlayerViewModel::openPulse()
{
    if (m_player.isCrossfading())
        return;
    setShowPulse(!m_showPulse);
    track(AnalyticEvent::pulseIconClicked);
}

void PlayerViewModel::closePulse()
{
    setIsPresentedPulse(false);
    hideLater(m_hidePulse, m_showPulse);
}

void PlayerViewModel::closeTimer()
{
    setIsPresentedTimer(false);
    hideLater(m_hideTimer, m_showTimer);
}

void PlayerViewModel::closeMixer() { setIsPresentedMixer(false); }

void PlayerViewModel::closeLayers()
{
    setIsPresentedLayer(false);
    m_player.setIsCrossfading(false);
    hideLater(m_hideLayers, m_showLayers);
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        if (PlayerViewModel *model = self.data())
            co_await model->updateUserSettings();
    });
}

QCoro::Task<> PlayerViewModel::updateUserSettings()
{
    printLine(QStringLiteral("⚡️ updateUserSettings() called from:"));
    const auto &layers = m_layer.selectedLayerModels();
    if (layers.isEmpty()) {
        printLine(QStringLiteral("❌ updateUserSettings aborted: layer is nil"));
        co_return;
    }
    const qint64 layerId = layers.first().id;
    const float mixerVolume = m_player.mainPlayer().player().volume();
    // A layer without a player keeps the listener's saved volume instead of zero.
    const auto *layerPlayer = m_player.layerPlayer().player(layerId);
    const float layerVolume = layerPlayer ? layerPlayer->volume() : m_configuration.layerVolume();
    const float weatherVolume = m_player.weatherStreamPlayer().volume();
    const bool metric = m_configuration.usesMetricSystem();
    const bool weatherSync = m_configuration.enableWeatherSync();
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    printLine(QStringLiteral("📝 updateUserSettings values:\n- layer: ") + QString::number(layerId) +
              QStringLiteral("\n- mixerVolume: ") + QString::number(mixerVolume) + QStringLiteral("\n- layerVolume: ") +
              QString::number(layerVolume) + QStringLiteral("\n- weatherVolume: ") + QString::number(weatherVolume) +
              QStringLiteral("\n- cTempUnit: ") + flag(metric) + QStringLiteral("\n- weatherSync: ") + flag(weatherSync));
    m_configuration.setTrackVolume(mixerVolume);
    m_configuration.setWeatherVolume(weatherVolume);
    m_configuration.setLayerVolume(layerVolume);
    co_await m_player.mainPlayer().sonvale().saveUserSettings(layerId, metric, weatherSync, mixerVolume, layerVolume,
                                                              weatherVolume);
}

// ---- title and location -------------------------------------------------------------------------

void PlayerViewModel::checkLocation()
{
    if (m_player.isCrossfading())
        return;
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        using platform::LocationAuthorization;
        PlayerViewModel *model = self.data();
        if (!model)
            co_return;
        auto status = model->m_location.manager().authorizationStatus();
        if (status != LocationAuthorization::authorized) {
            co_await model->m_location.requestAuthorization();
            model = self.data();
            if (!model)
                co_return;
            status = model->m_location.manager().authorizationStatus();
        }
        model->locationAnswered(status == LocationAuthorization::authorized);
    });
}

void PlayerViewModel::locationAnswered(bool authorized)
{
    if (!authorized)
        setFlag(m_showLocationPermissionRequired, true, &PlayerViewModel::panelsChanged);
    else if (m_trackLocation.locationChanged())
        refreshMainTrack();
    else
        setFlag(m_showMacLocationUsagePopup, true, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::switchTemperatureUnit()
{
    if (m_player.isCrossfading())
        return;
    m_configuration.setUsesMetricSystem(!m_configuration.usesMetricSystem());
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        if (PlayerViewModel *model = self.data())
            co_await model->updateUserSettings();
    });
    track(AnalyticEvent::locationClicked);
    track(AnalyticEvent::tempUnits(m_configuration.usesMetricSystem()));
}

void PlayerViewModel::locationPermissionAction()
{
    setFlag(m_showLocationPermissionRequired, false, &PlayerViewModel::panelsChanged);
    openLocationPrivacySettings();
}

void PlayerViewModel::locationPermissionLater()
{
    setFlag(m_showLocationPermissionRequired, false, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::dismissLocationInfo()
{
    setFlag(m_showMacLocationUsagePopup, false, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::dismissLocationSettingsNotice()
{
    setFlag(m_showLocationSettingsNotice, false, &PlayerViewModel::panelsChanged);
}

void PlayerViewModel::answerLocationConsent(bool granted)
{
    setFlag(m_showLocationConsent, false, &PlayerViewModel::panelsChanged);
    if (std::exchange(m_consentAsked, false))
        m_location.manager().answerConsent(granted);
}

// The desktop's location settings: a fixed program with fixed arguments where there is one, else a
// notice that tells the listener where to look.
void PlayerViewModel::openLocationPrivacySettings()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!program.isEmpty() && QProcess::startDetached(program, {QStringLiteral("location")}))
        return;
    setFlag(m_showLocationSettingsNotice, true, &PlayerViewModel::panelsChanged);
}

// ---- the rest of the screen ---------------------------------------------------------------------

void PlayerViewModel::failureScreenAppeared() { m_player.pauseAll(1); }

void PlayerViewModel::failureScreenAction()
{
    setFlag(m_canShowFailureScreen, false, &PlayerViewModel::panelsChanged);
    const QPointer<MusicManager> player(&m_player);
    platform::spawnLater(this, [player]() -> QCoro::Task<> {
        if (MusicManager *manager = player.data())
            co_await manager->refillMainQueueAfterRefresh();
    });
}

void PlayerViewModel::onboardingClosed()
{
    setFlag(m_showOnboarding, false, &PlayerViewModel::panelsChanged);
    m_queueActionService.remove(QStringLiteral("showOnboarding"));
}

void PlayerViewModel::dismissTips()
{
    PlayerTips *tips = m_tips.data();
    if (!tips)
        return;
    for (const char *tip : {"layer", "mixer", "timer", "location"})
        tips->dismiss(QString::fromLatin1(tip));
}

// The feedback page: an https address (or plain http to this machine) from the build settings.
void PlayerViewModel::openFeedback()
{
    const QUrl url = platform::BuildSettings::instance().url(QStringLiteral("web/feedbackUrl"));
    const bool loopback = url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost");
    if (!url.isValid() || !(url.scheme() == QStringLiteral("https") || (url.scheme() == QStringLiteral("http") && loopback)))
        return;
    QDesktopServices::openUrl(url);
}

// The side menu: the account screen is pushed.
void PlayerViewModel::openSideMenu()
{
    if (m_player.isCrossfading())
        return;
    m_logger.debug(QStringLiteral("side menu requested"));
    Router::shared().push(Route::make(Route::Kind::account));
}

} // namespace sv
