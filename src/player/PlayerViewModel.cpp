#include "player/PlayerViewModel.h"

#include "appcore/Router.h"
#include "appcore/ScreenServices.h"

#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "core/NotificationNames.h"
#include "platform/BuildSettings.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "player/PlayerTips.h"
#include "playback/ActionQueue.h"
#include "playback/LayerManager.h"
#include "playback/SonvaleConfigurationManager.h"
#include "playback/TaskManager.h"
#include "playback/UserSettings.h"
#include "platform/Installed.h"
#include "services/ConfigurationService.h"
#include "services/device/LocationManager.h"

#include <QDesktopServices>

#include <cmath>
#include <iostream>

namespace sv {

namespace {

void printLine(const QString &text) { std::cout << text.toStdString() << std::endl; }

} // namespace

PlayerViewModel::PlayerViewModel(QObject *parent) : PlayerViewModel(ScreenServices::installed(), parent) {}

PlayerViewModel::PlayerViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_player(platform::required(services.player, "the music manager")),
      m_scheduler(platform::required(services.scheduler, "the task manager")),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_queueActionService(platform::required(services.actionQueue, "the action queue")),
      m_sonvaleConfiguration(platform::required(services.startup, "the start-up coordinator")),
      m_settings(platform::required(services.settings, "the listener's settings")),
      m_tips(services.tips),
      m_router(platform::required(services.router, "the router")),
      m_notifications(platform::required(services.notifications, "the notification centre")),
      m_buildSettings(platform::required(services.buildSettings, "the build settings")),
      m_analytics(services.analyticsOrInstalled()),
      m_sleepTimer(m_player, m_scheduler, m_analytics),
      m_locationModel(platform::required(services.location, "the location manager"),
                      platform::required(services.trackLocation, "the location service"))
{
    connect(&m_player, &MusicManager::isReadyChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::isPausedChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::isCrossfadingChanged, this, &PlayerViewModel::playbackChanged);
    connect(&m_player, &MusicManager::sessionChanged, this, &PlayerViewModel::sessionChanged);
    connect(&m_settings, &UserSettings::usesMetricSystemChanged, this, &PlayerViewModel::sessionChanged);
    connect(&m_settings, &UserSettings::soundscapeVolumeChanged, this, &PlayerViewModel::volumesChanged);
    connect(&m_settings, &UserSettings::layerVolumesChanged, this, &PlayerViewModel::refreshLayerVolume);
    connect(&m_player.beatsPlayer(), &audio::LocalAudioPlayerManager::volumeChanged, this,
            &PlayerViewModel::volumesChanged);
    if (m_tips)
        connect(m_tips, &PlayerTips::activeTipsChanged, this, &PlayerViewModel::activeTipsChanged);

    connect(&m_locationModel, &LocationConsentModel::refreshRequested, this, &PlayerViewModel::refreshMainTrack);
    connect(&m_panels, &PlayerPanels::closing, this, &PlayerViewModel::panelClosing);

    observeNotifications();
    refreshLayerVolume();
    m_logger.debug(QStringLiteral("👻 PlayerViewModel initialized"));
}

PlayerViewModel::~PlayerViewModel()
{
    m_drainTimer.stop();
}

// ---- published state ----------------------------------------------------------------------------

bool PlayerViewModel::isReady() const { return m_player.isReady(); }
bool PlayerViewModel::isPaused() const { return m_player.isPaused(); }
bool PlayerViewModel::isCrossfading() const { return m_player.isCrossfading(); }
bool PlayerViewModel::hasSession() const { return m_player.session().has_value(); }
QString PlayerViewModel::locationName() const { return m_player.session() ? m_player.session()->location : QString(); }
bool PlayerViewModel::usesMetricSystem() const { return m_settings.usesMetricSystem(); }
double PlayerViewModel::mainVolume() const { return double(m_settings.soundscapeVolume()); }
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
    return m_settings.usesMetricSystem() ? session->weatherC : session->weatherF;
}

template<typename T>
void PlayerViewModel::setFlag(T &member, T value, void (PlayerViewModel::*signal)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*signal)();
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
    // The configuration run has just prepared the players: the first action goes at once rather than a
    // second later, then one a second as each is reported done.
    checkActionQueue();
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
    auto &center = m_notifications;
    center.observe(NotificationName::showTooltipAction, this, [this](const QVariantMap &) {
        showTooltipsLater();
        m_queueActionService.remove(QStringLiteral("showTooltip"));
    });
    center.observe(NotificationName::showMainPlayerAndPlayAction, this, [this](const QVariantMap &) {
        m_logger.debug(QStringLiteral("showMainPlayerAndPlayAction Player view"));
        if (!m_player.isReady())
            return;
        togglePlayback();
        setFlag(m_canShowControls, true, &PlayerViewModel::screenChanged);
        m_queueActionService.remove(QStringLiteral("showMainPlayerAndPlay"));
    });
    center.observe(NotificationName::stopPlayPlayerHotkey, this,
                   [this](const QVariantMap &) { m_sleepTimer.endTimerEarly(); });
    center.observe(NotificationName::refreshSonvale, this, [this](const QVariantMap &) {
        if (m_player.isCrossfading())
            return;
        track(AnalyticEvent::refreshAfterPlayerFailed);
        refreshMainTrack();
    });
    center.observe(NotificationName::systemRefreshSonvale, this, [this](const QVariantMap &) {
        setFlag(m_canShowFailureScreen, true, &PlayerViewModel::screenChanged);
    });
    center.observe(NotificationName::systemStopRefreshSonvale, this, [this](const QVariantMap &) {
        setFlag(m_canShowFailureScreen, false, &PlayerViewModel::screenChanged);
    });
    center.observe(NotificationName::onboardingClosedByDoItLaterTapped, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            togglePlayback();
    });
    center.observe(NotificationName::showOnboardingAction, this, [this](const QVariantMap &) {
        m_player.pauseAll(1);
        m_panels.show(PlayerPanels::Onboarding);
    });
    // The menus' panel shortcuts reach the bottom bar, which is there only once playback is ready.
    center.observe(NotificationName::openCloseMixerShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            m_panels.toggle(PlayerPanels::Mixer);
    });
    center.observe(NotificationName::openCloseTimerShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            m_panels.toggle(PlayerPanels::Timer);
    });
    center.observe(NotificationName::openCloseLayersShortcut, this, [this](const QVariantMap &) {
        if (m_player.isReady())
            m_panels.toggle(PlayerPanels::Layers);
    });
}

void PlayerViewModel::refreshLayerVolume()
{
    const double value = double(m_settings.maxLayerVolume().value_or(0.0f));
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
        m_sleepTimer.endTimerEarly();
    setFlag(m_isAlreadyPlayedSong, true, &PlayerViewModel::screenChanged);
}

void PlayerViewModel::stop()
{
    if (m_player.isCrossfading())
        return;
    track(AnalyticEvent::pause);
    if (!m_player.isReady())
        return;
    togglePlayback();
    m_sleepTimer.endTimerEarly();
}

void PlayerViewModel::refresh()
{
    if (m_player.isCrossfading())
        return;
    track(AnalyticEvent::refresh);
    m_panels.toggle(PlayerPanels::Refresh);
    if (m_panels.isShown(PlayerPanels::Refresh)) {
        track(AnalyticEvent::userRefreshModal);
        Q_EMIT refreshModalShown();
    }
}

void PlayerViewModel::refreshConfirmed()
{
    refreshMainTrack();
    refreshClosed();
}

void PlayerViewModel::refreshClosed() { m_panels.close(PlayerPanels::Refresh); }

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
    float volume = m_settings.soundscapeVolume() + delta;
    if (volume <= 0)
        volume = 0;
    if (volume > 1)
        volume = 1;
    m_settings.setSoundscapeVolume(volume);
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

// ---- panels -------------------------------------------------------------------------------------

void PlayerViewModel::openLayers()
{
    if (!m_player.isCrossfading())
        m_panels.toggle(PlayerPanels::Layers);
}

void PlayerViewModel::openMixer()
{
    if (!m_player.isCrossfading())
        m_panels.toggle(PlayerPanels::Mixer);
}

void PlayerViewModel::openTimer()
{
    if (!m_player.isCrossfading())
        m_panels.toggle(PlayerPanels::Timer);
}

void PlayerViewModel::openPulse()
{
    if (m_player.isCrossfading())
        return;
    m_panels.toggle(PlayerPanels::Pulse);
    track(AnalyticEvent::pulseIconClicked);
}

void PlayerViewModel::closePulse() { m_panels.close(PlayerPanels::Pulse); }

void PlayerViewModel::closeTimer() { m_panels.close(PlayerPanels::Timer); }

void PlayerViewModel::closeMixer() { m_panels.close(PlayerPanels::Mixer); }

void PlayerViewModel::closeLayers() { m_panels.close(PlayerPanels::Layers); }

// Every way the layer panel goes (its button, its key, the backdrop, Escape, another panel opening)
// ends a crossfade flag left by it and pushes the settings.
void PlayerViewModel::panelClosing(PlayerPanels::Panel panel)
{
    if (panel != PlayerPanels::Layers)
        return;
    m_player.setIsCrossfading(false);
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        if (PlayerViewModel *model = self.data())
            co_await model->updateUserSettings();
    });
}

QCoro::Task<> PlayerViewModel::updateUserSettings()
{
    UserSettings *settings = &m_settings; // the application's: it outlives the screen
    co_await settings->push();
}

// ---- title and location -------------------------------------------------------------------------

void PlayerViewModel::checkLocation()
{
    if (!m_player.isCrossfading())
        m_locationModel.checkLocation();
}

void PlayerViewModel::switchTemperatureUnit()
{
    if (m_player.isCrossfading())
        return;
    m_settings.setUsesMetricSystem(!m_settings.usesMetricSystem());
    const QPointer<PlayerViewModel> self(this);
    platform::spawnLater(this, [self]() -> QCoro::Task<> {
        if (PlayerViewModel *model = self.data())
            co_await model->updateUserSettings();
    });
    track(AnalyticEvent::locationClicked);
    track(AnalyticEvent::tempUnits(m_settings.usesMetricSystem()));
}

// ---- the rest of the screen ---------------------------------------------------------------------

void PlayerViewModel::failureScreenAppeared() { m_player.pauseAll(1); }

void PlayerViewModel::failureScreenAction()
{
    setFlag(m_canShowFailureScreen, false, &PlayerViewModel::screenChanged);
    const QPointer<MusicManager> player(&m_player);
    platform::spawnLater(this, [player]() -> QCoro::Task<> {
        if (MusicManager *manager = player.data())
            co_await manager->refillMainQueueAfterRefresh();
    });
}

void PlayerViewModel::onboardingClosed()
{
    m_panels.remove(PlayerPanels::Onboarding);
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
    const QUrl url = m_buildSettings.value(settings::build::feedbackUrl);
    const bool loopback = url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost");
    if (!url.isValid() || !(url.scheme() == QStringLiteral("https") || (url.scheme() == QStringLiteral("http") && loopback)))
        return;
    QDesktopServices::openUrl(url);
}

// The side menu opens the account screen where the shell has one; the request is logged either way.
void PlayerViewModel::openSideMenu()
{
    if (m_player.isCrossfading())
        return;
    m_logger.debug(QStringLiteral("side menu requested"));
    m_router.push(Route::make(Route::Kind::account));
}

} // namespace sv
