/*
 * Coordinates the main, weather, layer and pulse sound, and turns the main stream's state into
 * published flags and desktop playback information. An automatic change starts with the main
 * player's signal, then asks the repository for a track, downloads it and crossfades, with the
 * weather following. A changed layer selection is compared with the existing players, and the
 * differences are added or removed. Work that waits runs as coroutines on the main thread, so a
 * weak pointer to the manager is checked after a wait before members are touched again. The sleep
 * timer follows the countdown's pauses and ends in a faded pause of everything.
 */
#include "playback/MusicManager.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "audio/engine/Engine.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/PlaylistManager.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/TaskManager.h"
#include "services/ConfigurationService.h"
#include "services/device/NetworkMonitorService.h"
#include "services/telemetry/AnalyticEvent.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace sv {

using audio::CrossfadeMusicPlayer;
using audio::MusicPlayerState;
using platform::console;

namespace {

// Every other state counts as playing for the callers, both crossfade states included, so a
// crossfade never makes the manager publish a pause.
bool isPausedOrStopped(MusicPlayerState s) { return s == MusicPlayerState::paused || s == MusicPlayerState::stopped; }
bool isCrossfadeState(MusicPlayerState s)
{
    return s == MusicPlayerState::crossfading || s == MusicPlayerState::autocrossfade;
}

// Ids 3 and 7 give "[3, 7]"; an empty list gives "[]". Used for log lines only.
QString idList(const QList<qint64> &ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts.append(QString::number(id));
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

MusicManager &MusicManager::shared() { return platform::Installed<MusicManager>::get(); }

using platform::required;

// Members are initialised in the header's declaration order, not in the order written here.
// m_engine is declared ahead of both streams and m_configuration ahead of the managers, so each is
// bound before something needs it; keep that order when adding members.
MusicManager::MusicManager(Services services, QObject *parent)
    : QObject(parent),
      m_engine(required(services.engine, "an audio engine")),
      m_mainStream(std::make_unique<CrossfadeMusicPlayer>(20, CrossfadeMusicPlayer::PlayerType::main, 10.0f, 25.0,
                                                          m_engine)),
      m_weatherStream(std::make_unique<CrossfadeMusicPlayer>(10, CrossfadeMusicPlayer::PlayerType::weather, 2.0f,
                                                             2.0, m_engine)),
      m_playbackService(std::move(services.playbackService)),
      m_sonvaleRepository(required(services.repository, "a repository")),
      m_playlistRepository(std::make_unique<audio::PlaylistManager>()),
      m_playlists(std::make_unique<audio::PlaylistManager>()),
      m_networkConnectionService(required(services.network, "reachability")),
      m_configuration(required(services.configuration, "a settings store")),
      m_beatsPlayer(required(services.beatsPlayer, "a pulse player")),
      m_layer(required(services.layer, "a layer manager")),
      m_scheduler(required(services.scheduler, "a countdown")),
      m_pulseAnalytics(required(services.pulseAnalytics, "pulse analytics")),
      m_analytics(services.analytics ? *services.analytics : AnalyticManager())
{
    // The pointer has already been moved out of services, so the member is what must be tested.
    // qFatal ends the process, which is why later code uses the service without a null check.
    if (!m_playbackService)
        qFatal("The playback coordinator was built without remote commands");
    // The three managers hold on to streams and services set up in the initialiser list. They are
    // also declared after the streams, so they are destroyed first and never outlive the stream
    // they were given.
    m_mainPlayer = std::make_unique<MainPlayerManager>(*m_mainStream, m_networkConnectionService, m_sonvaleRepository,
                                                       required(services.crash, "crash reporting"));
    m_layerPlayer = std::make_unique<LayerPlayerManager>(m_engine, nullptr, m_analytics);
    m_weatherPlayer = std::make_unique<WeatherPlayerManager>(*m_weatherStream, m_configuration,
                                                             *m_playlistRepository, m_analytics);
    connect(m_mainPlayer.get(), &MainPlayerManager::nextTrackNeeded, this, &MusicManager::mainPlayerManagerDidFinishPlaying);
    // The callbacks are installed in a later turn of the main thread, with this object as context,
    // so nothing is installed if the manager is destroyed before then.
    platform::runLaterOnMain(this, [this] { setupCallbacks(); });
    connect(m_weatherPlayer.get(), &WeatherPlayerManager::weatherSyncDidChange, this, &MusicManager::weatherSyncDidChange);
    connect(&m_layer, &LayerManager::layersDidChange, this, &MusicManager::layersDidChange);
    connect(m_layerPlayer.get(), &LayerPlayerManager::layerPlayerDidLeave, this, &MusicManager::layerPlayerDidLeave);
    // The countdown's pause mark holds the sleep stop; its resume re-arms it for the moved end.
    connect(&m_scheduler, &TaskManager::pausedDateChanged, this, &MusicManager::countdownPauseChanged);
}

MusicManager::~MusicManager()
{
    // Callbacks are detached here because a QPointer to this object becomes null only in the
    // QObject destructor, after the members are gone. The guards inside the callbacks would
    // therefore still pass while the streams and the service are being destroyed.
    m_sleepTimer.stop();
    m_mainStream->stateChanged = nullptr;
    m_mainStream->stateChangedForUI = nullptr;
    m_mainStream->crossfadeState = nullptr;
    m_playbackService->setDidPause({});
    m_playbackService->setDidHitNext({});
    m_playbackService->setDidChangeVolume({});
}

// ---- requests in flight ------------------------------------------------------------------------

template<typename T>
QCoro::Task<T> MusicManager::answerOf(QCoro::Task<T> request)
{
    // Counted before the first wait, so hasRequestInFlight() is true as soon as the request is
    // being awaited. Two overlapping requests bring the count to 2, and it returns to 0 only when
    // both have ended.
    ++m_requestsInFlight;
    // The destructor does the counting down, so an exception thrown by the request lowers the
    // count as well. It runs before the awaiting caller resumes, so that caller no longer sees its
    // own request counted.
    struct Answered { // also when the manager has gone meanwhile
        QPointer<MusicManager> manager;
        ~Answered()
        {
            if (MusicManager *m = manager.data())
                --m->m_requestsInFlight;
        }
    } answered{this};
    co_return co_await std::move(request);
}

// ---- published state ---------------------------------------------------------------------------

void MusicManager::setIsReady(bool value)
{
    // A repeated value emits nothing; the three setters below follow the same rule. The member is
    // written before the signal, so a slot that reads the property gets the new value.
    if (m_isReady == value)
        return;
    m_isReady = value;
    Q_EMIT isReadyChanged();
}

void MusicManager::setIsPaused(bool value)
{
    if (m_isPaused == value)
        return;
    m_isPaused = value;
    Q_EMIT isPausedChanged();
}

void MusicManager::setIsPausedIndicator(bool value)
{
    if (m_isPausedIndicator == value)
        return;
    m_isPausedIndicator = value;
    Q_EMIT isPausedIndicatorChanged();
}

void MusicManager::setIsCrossfading(bool value)
{
    if (m_isCrossfading == value)
        return;
    m_isCrossfading = value;
    Q_EMIT isCrossfadingChanged();
}

void MusicManager::setSession(std::optional<PlayerSession> session)
{
    // There is no comparison with the old session, so assigning an equal one still signals and
    // refreshes the desktop's title.
    m_session = std::move(session);
    Q_EMIT sessionChanged();
    updateNowPlaying();
}

MusicPlayerState MusicManager::mainStateHeard() const { return m_mainStream->stateForUI(); }

// Built on the heard state, so playAll() and playMainOnly() can resume during a pause's fade-out,
// before the stream itself reads paused.
bool MusicManager::mainIsPausedOrStopped() const { return isPausedOrStopped(mainStateHeard()); }

// ---- callbacks ---------------------------------------------------------------------------------

void MusicManager::setupCallbacks()
{
    // The service and the streams keep these callbacks, so they capture a weak pointer instead of
    // this. For a remote command, a manager that is gone answers false.
    const QPointer<MusicManager> self(this);
    m_playbackService->setDidPause([self] { return self && self->remoteCommand("didPause"); });
    m_playbackService->setDidHitNext([self] { return self && self->remoteCommand("didHitNext"); });
    // didPlay stays absent: the desktop's play command is refused.

    // The desktop's volume control is the main stream's, set as the volume keys set it; the volume it
    // shows follows every change of the main volume.
    MainPlayerManager &mainPlayer = *m_mainPlayer;
    PlaybackManagerProtocol &service = *m_playbackService;
    const CrossfadeMusicPlayer &mainStream = *m_mainStream;
    service.setDidChangeVolume([self, &mainPlayer](float volume) {
        // The negated comparison also catches NaN, which std::min would let through. So -0.2 and
        // NaN become 0, 0.4 stays 0.4 and 1.4 becomes 1.
        if (self)
            mainPlayer.setVolume(!(volume > 0.0f) ? 0.0f : std::min(volume, 1.0f)); // the keys' bounds
    });
    // Gives the desktop the starting volume; the connection below reports only later changes.
    service.setVolume(mainStream.volume());
    // Connected while this coordinator lives, which owns all three.
    connect(&mainPlayer, &MainPlayerManager::volumeAnnounced, this,
            [&service, &mainStream] { service.setVolume(mainStream.volume()); });

    m_mainStream->crossfadeState = [self](bool value) {
        if (self)
            self->setIsCrossfading(value);
    };
    m_mainStream->stateChanged = [self](MusicPlayerState s) {
        if (self)
            self->mainTrackStateChanged(s);
    };
    m_mainStream->stateChangedForUI = [self](MusicPlayerState s) {
        if (!self)
            return;
        // Worked out now and carried by value, so the queued update applies the state of this
        // change and not whatever the stream has reached by then.
        const bool paused = isPausedOrStopped(s);
        platform::runLaterOnMain(self.data(), [self, paused] {
            if (self)
                self->setIsPausedIndicator(paused);
        });
    };
}

// A remote pause or next-track command changes no playback: the player screen offers a new track or a
// pause of everything.
bool MusicManager::remoteCommand(const char *which)
{
    platform::NotificationCenter::defaultCenter().post(NotificationName::systemRefreshSonvale);
    console(audio::debugQuoted(QStringLiteral("👻 %1 playbackService: ").arg(QLatin1String(which)) +
                               audio::caseName(m_mainStream->state())));
    return true;
}

// Part of the result is immediate and part is queued: isCrossfading and musicManagerStateChanged
// go out during this call, while the pause flags and the desktop state follow in a later turn. A
// slot on that signal should use its argument, since isPaused may still hold the previous value.
// For autocrossfade, isCrossfading turns true at once, then isPaused turns false, the desktop
// shows playing and its next command is disabled.
void MusicManager::mainTrackStateChanged(MusicPlayerState state)
{
    // The queued work runs only while this object lives (it is the context).
    const bool crossfading = isCrossfadeState(state);
    if (isPausedOrStopped(state)) {
        platform::runLaterOnMain(this, [this] {
            setIsPausedIndicator(true);
            setIsPaused(true);
            m_playbackService->setPlaybackState(PlaybackManagerProtocol::PlaybackState::paused);
        });
    } else {
        platform::runLaterOnMain(this, [this] {
            setIsPaused(false);
            setIsPausedIndicator(false);
            m_playbackService->setPlaybackState(PlaybackManagerProtocol::PlaybackState::playing);
        });
    }
    platform::runLaterOnMain(this, [this, crossfading] { m_playbackService->setNextEnabled(!crossfading); });
    setIsCrossfading(crossfading);
    Q_EMIT musicManagerStateChanged(state);
    console(audio::debugQuoted(QStringLiteral("Main track state changed to: ") + audio::caseName(state)));
}

void MusicManager::updateNowPlaying()
{
    // Without a session there is no title to build, so the service keeps what it was last given.
    // The title uses the unit setting as it is at this call; a later change of units shows only
    // after another call.
    if (!m_session)
        return;
    m_playbackService->setNowPlaying(nowPlayingTitle(*m_session, m_configuration.usesMetricSystem()),
                                     QStringLiteral("Sonvale"));
}

// ---- playback control --------------------------------------------------------------------------

void MusicManager::playAll()
{
    // The main stream decides for all: while it is heard, layers, weather and pulse are not
    // started from here either.
    if (!mainIsPausedOrStopped())
        return;
    m_logger.debug(QStringLiteral("playing all players"));
    m_mainStream->play();
    m_layerPlayer->playAll();
    m_weatherPlayer->play();
    m_beatsPlayer.playCurrent();
}

void MusicManager::playMainOnly()
{
    if (!mainIsPausedOrStopped())
        return;
    m_logger.debug(QStringLiteral("playing all players"));
    m_mainStream->play();
}

void MusicManager::refreshMain()
{
    // Three outcomes: nothing before the players are ready, a plain resume when paused, and
    // otherwise a new track. Resuming sends no refresh event and requests no track.
    if (!m_isReady)
        return;
    m_logger.debug(QStringLiteral("refreshing main player"));
    if (m_mainStream->state() == MusicPlayerState::paused) {
        playAll();
        return;
    }
    m_analytics.send(AnalyticEvent::refresh);
    platform::spawnLater(this, [this]() -> QCoro::Task<> { co_await refillQueue(); });
}

void MusicManager::pauseAll(int seconds)
{
    // A stopped main stream ends the call for every stream, so layers, weather and pulse are left
    // as they are too.
    if (m_mainStream->state() == MusicPlayerState::stopped)
        return;
    m_mainPlayer->pause(seconds);
    m_layerPlayer->pauseAll(seconds);
    m_weatherStream->pause(seconds);
    // The pulse is paused in a later turn and gets no fade length. Its analytics session is ended
    // before the reset, and both are skipped when the pulse cannot play.
    platform::runLaterOnMain(this, [this] {
        if (m_beatsPlayer.canPlay) {
            m_beatsPlayer.pause();
            m_pulseAnalytics.endSession();
            m_pulseAnalytics.reset();
        } else {
            static const platform::Logger pulseLogger("LocalAudioPlayerManager", "Player");
            pulseLogger.debug(QStringLiteral("Pulse Playback is disabled"));
        }
    });
}

void MusicManager::resetPlayers()
{
    // The flags change at once although both streams are reset in a later turn. With isReady
    // already false, refreshMain() does nothing in between.
    setIsReady(false);
    setIsPaused(true);
    setIsPausedIndicator(true);
    setIsCrossfading(false);
    const QPointer<CrossfadeMusicPlayer> main(m_mainStream.get());
    platform::runLaterOnMain(this, [main] {
        if (main)
            main->reset();
    });
    m_layerPlayer->resetAll();
    const QPointer<CrossfadeMusicPlayer> weather(m_weatherStream.get());
    platform::runLaterOnMain(this, [weather] {
        if (weather)
            weather->reset();
    });
}

// ---- preparation and layers --------------------------------------------------------------------

QCoro::Task<> MusicManager::preparePlayers(std::optional<QUrl> url, QList<qint64> layers,
                                           std::optional<QString> weather, std::optional<float> mainVolume,
                                           std::optional<float> layerVolume, std::optional<float> weatherVolume,
                                           Source source)
{
    const QPointer<MusicManager> self(this);
    // Stored before the first wait, because an automatic change reads it to choose between backend
    // tracks and built-in songs.
    m_source = source;
    const QPointer<WeatherPlayerManager> weatherManager(m_weatherPlayer.get());
    // Runs as a task of its own that is not awaited here, so isReady can become true before the
    // weather work has ended.
    platform::spawnLater(this, [weatherManager, weather]() -> QCoro::Task<> {
        if (weatherManager)
            co_await weatherManager->onWeatherSyncChanged(weather);
    });
    if (mainVolume)
        m_mainPlayer->setVolume(*mainVolume);
    if (layerVolume)
        for (const qint64 id : std::as_const(layers))
            m_layerPlayer->setVolume(id, *layerVolume);
    if (weatherVolume)
        m_weatherPlayer->setVolume(*weatherVolume);

    // Returns without loading anything when there is no url. The manager may be destroyed during
    // this wait and each one below, hence the check after each.
    co_await prepareMainTrack(url);
    if (!self)
        co_return;
    // The layer volume also decides whether layers are added at all: with layers 3 and 7 but no
    // volume, neither is added here.
    if (layerVolume) {
        for (const qint64 id : std::as_const(layers)) {
            co_await addLayerPlayer(id);
            if (!self)
                co_return;
            // Set again because the layer's player may have come into being only in the call
            // above.
            m_layerPlayer->setVolume(id, *layerVolume);
        }
    }
    setIsReady(true);
}

QCoro::Task<> MusicManager::addLayerPlayer(qint64 id)
{
    const QPointer<MusicManager> self(this);
    // A layer the selection holds now (the diff's case) and no longer holds once its files are here
    // was deselected meanwhile: it gets no player and is not selected again.
    const bool wasSelected = m_layer.isLayerSelected(id);
    const auto files = co_await answerOf(m_layer.fetchLayerFiles(id));
    if (!self)
        co_return;
    // A failed fetch ends here, before the selection or the players are touched.
    if (!files) {
        m_logger.fault(QStringLiteral("layer track could not be loaded"));
        co_return;
    }
    // A layer that was not selected at the start passes this test, which is how restored layers
    // get in. Only the change from selected to deselected during the fetch drops it.
    if (wasSelected && !m_layer.isLayerSelected(id)) {
        m_logger.debug(QStringLiteral("👻 Layer %1 was deselected while loading").arg(id));
        co_return;
    }
    // Appended, never replacing the selection: layers restored at start-up arrive one by one, and
    // each must join the others.
    m_layer.appendSelectedLayer(id, files->first.toString());
    // With the main stream stopped the player is only prepared, to be started later with the
    // others. Every other state, paused included, goes through playNext.
    if (m_mainStream->state() == MusicPlayerState::stopped)
        co_await m_layerPlayer->preparePlayer(id, files->second);
    else
        co_await m_layerPlayer->playNext(id, files->second);
}

void MusicManager::layersDidChange(const QList<LayerSelectedModel> &layers)
{
    QList<qint64> ids;
    for (const auto &l : layers)
        ids.append(l.id);
    m_logger.debug(QStringLiteral("👻 User has layers %1").arg(idList(ids)));
    // The list is captured by value, so the task compares against the selection as it was when
    // this signal came.
    platform::spawnLater(this, [this, layers]() -> QCoro::Task<> { co_await runLayerDiff(layers); });
}

// With players 1 and 2 and the selection 2 and 3, remaining starts as 1 and 2. Layer 2 is struck
// off and already has a player, 3 is fetched and added, and then 1 is removed. What is left in
// remaining after the first loop is exactly what the selection no longer holds.
QCoro::Task<> MusicManager::runLayerDiff(QList<LayerSelectedModel> layers)
{
    const QPointer<MusicManager> self(this);
    const QList<LayerPlayerManager::PlayerPtr> players = m_layerPlayer->players();
    QList<LayerPlayerManager::PlayerPtr> remaining = players;
    QList<qint64> playerIds;
    for (const auto &p : players)
        playerIds.append(p->layerId());
    m_logger.debug(QStringLiteral("👻 User has players %1").arg(idList(playerIds)));

    for (const auto &selected : std::as_const(layers)) {
        const qint64 id = selected.id;
        remaining.removeIf([id](const LayerPlayerManager::PlayerPtr &p) { return p->layerId() == id; });
        if (playerIds.contains(id))
            continue;
        m_logger.debug(QStringLiteral("👻 Add layer %1").arg(id));
        // Layers are fetched one after another, so a slow one delays the rest and also the
        // removals below.
        co_await addLayerPlayer(id);
        if (!self)
            co_return;
    }
    // The snapshot may be out of date after the waits above, so each player is looked up in the
    // current list before it is removed.
    for (const auto &p : std::as_const(remaining)) {
        // A player whose fade-out is already under way is left to finish it.
        if (!m_layerPlayer->players().contains(p) || m_layerPlayer->isLeaving(p->layerId()))
            continue;
        m_logger.debug(QStringLiteral("👻 Remove layer %1").arg(p->layerId()));
        m_layerPlayer->removePlayer(p);
    }
}

void MusicManager::layerPlayerDidLeave(qint64)
{
    // The id that left is not needed: running the whole comparison again finds any selected layer
    // still without a player.
    layersDidChange(m_layer.selectedLayerModels());
}

void MusicManager::weatherSyncDidChange()
{
    const QPointer<WeatherPlayerManager> weather(m_weatherPlayer.get());
    // Only two states act. While playing, the stored weather is prepared; while stopped, the
    // weather track is prepared by name. Paused and both crossfade states are left alone.
    const MusicPlayerState state = m_mainStream->state();
    if (state == MusicPlayerState::playing) {
        platform::spawnLater(this, [weather]() -> QCoro::Task<> {
            if (weather)
                co_await weather->prepareStoredWeather();
        });
    } else if (state == MusicPlayerState::stopped) {
        // Read before the task is queued, so a setting changed in between does not affect this
        // preparation.
        const QString stored = m_configuration.weather();
        platform::spawnLater(this, [weather, stored]() -> QCoro::Task<> {
            if (weather)
                co_await weather->prepareWeatherTrack(stored);
        });
    }
}

// ---- the sleep timer ---------------------------------------------------------------------------

void MusicManager::startTimer(double seconds)
{
    // Clears a running or held timer first, so there is never more than one sleep end.
    cancelTimer();
    // 1.5 seconds become 1500 ms, and a negative length becomes 0, which ends as soon as the timer
    // can fire.
    const qint64 ms = std::max<qint64>(0, std::llround(seconds * 1000.0));
    // With the countdown paused nothing is armed; the full length waits in m_timerHeldMs until the
    // resume.
    if (m_scheduler.pausedDate()) {
        m_timerHeldMs = ms;
        return;
    }
    armSleep(ms);
}

void MusicManager::cancelTimer()
{
    // Without a timer this returns silently. Otherwise both forms are cleared, armed and held, and
    // the log line appears even when startTimer() is merely replacing the timer.
    if (!hasTimerTask())
        return;
    m_sleepTimer.stop();
    m_timerArmed = false;
    m_timerHeldMs.reset();
    m_logger.error(QStringLiteral("Timer task cancelled: CancellationError()"));
}

void MusicManager::armSleep(qint64 ms)
{
    m_timerArmed = true;
    // The end is kept on the monotonic clock, so a change of the system time does not distort the
    // remainder worked out at a pause.
    m_timerEndsMs = platform::Clock::instance().monotonicMs() + ms;
    const QPointer<MusicManager> self(this);
    m_sleepTimer.startOnce(int(ms), [self] {
        if (self)
            self->sleepEnded();
    });
}

void MusicManager::sleepEnded()
{
    // Cleared before the pause, so hasTimerTask() is already false for code that runs during it.
    m_timerArmed = false;
    pauseAll(kSleepFadeSeconds);
}

// A timer is either armed or held, never both. With 600000 ms armed at clock 1000000 the end is
// 1600000; a pause at 1200000 holds 400000, and a resume at 1500000 arms a new end at 1900000.
void MusicManager::countdownPauseChanged()
{
    if (m_scheduler.pausedDate()) {
        // Without an armed timer there is nothing to measure. A repeated pause signal also stops
        // here, so the time already held is not overwritten.
        if (!m_timerArmed)
            return;
        m_timerHeldMs = std::max<qint64>(0, m_timerEndsMs - platform::Clock::instance().monotonicMs());
        m_sleepTimer.stop();
        m_timerArmed = false;
    } else if (m_timerHeldMs) {
        const qint64 ms = *m_timerHeldMs;
        m_timerHeldMs.reset();
        armSleep(ms);
    }
}

// ---- the main track ----------------------------------------------------------------------------

QCoro::Task<ServiceResult<SonvaleUserRequestModel>> MusicManager::requestNextTrack()
{
    const QPointer<MusicManager> self(this);
    auto answer = co_await answerOf(m_sonvaleRepository.requestTrack());
    // The answer is still handed back when the manager is gone; only the updates to its settings,
    // layers and session are skipped.
    if (!self)
        co_return answer;
    if (answer && answer->userData) {
        std::optional<QString> weatherName;
        if (answer->soundscapes)
            weatherName = answer->soundscapes->weather;
        m_configuration.update(*answer->userData, weatherName);
        // User data without favorites passes an empty list, which replaces the earlier favorites
        // instead of keeping them.
        m_layer.setFavorites(answer->userData->preferences.favorites.value_or(QList<qint64>{}));
    }
    // A failed answer yields no weather, yet a new session is still made from that. It is set in a
    // later turn, so session() can still be the old one when this function's caller continues.
    const std::optional<WeatherModel> weather = answer ? answer->weather : std::nullopt;
    platform::runLaterOnMain(this, [self, weather] {
        if (self)
            self->setSession(makePlayerSession(weather));
    });
    platform::NotificationCenter::defaultCenter().post(NotificationName::newSongFetched);
    co_return answer;
}

QCoro::Task<std::optional<QUrl>> MusicManager::fetchNextTrackURL()
{
    const QPointer<MusicManager> self(this);
    const auto answer = co_await requestNextTrack();
    // An answer without success or soundscapes gives no url, but requestNextTrack() has by then
    // already applied any user data it carried.
    if (!self || !answer || !answer->success || !answer->soundscapes)
        co_return std::nullopt;
    // Strict mode makes a malformed address invalid instead of repairing it, so it ends as "no
    // track" here and the callers take their fallback.
    const QUrl url(answer->soundscapes->main, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        co_return std::nullopt;
    // The new weather name is handled before the url is returned, so it is in place when a caller
    // later moves the weather on. No member is used after this wait, which is why there is no
    // check here; callers make their own.
    co_await m_weatherPlayer->onWeatherSyncChanged(answer->soundscapes->weather);
    co_return url;
}

void MusicManager::mainPlayerManagerDidFinishPlaying()
{
    m_logger.info(QStringLiteral("mainPlayerManagerDidFinishPlaying"));
    Q_EMIT nextTrackRequested();
    // Copied when the signal arrives, so a playback started from elsewhere before the task runs
    // does not change which branch it takes.
    const Source source = m_source;
    platform::spawnLater(this, [this, source]() -> QCoro::Task<> {
        const QPointer<MusicManager> self(this);
        if (source == Source::main) {
            const auto url = co_await fetchNextTrackURL();
            if (!self)
                co_return;
            if (!url) {
                // Without a new track the current one is used again and the crossfade still
                // happens, so the music continues. No analytics event is sent in this case.
                m_mainPlayer->replayCurrentTrack();
                setIsCrossfading(false);
                m_mainStream->crossfade(MusicPlayerState::autocrossfade);
                co_return;
            }
            m_analytics.send(AnalyticEvent::refreshAuto);
            // The crossfade has to wait for this, or the queue would not yet hold the new track.
            co_await answerOf(m_mainPlayer->queueTrack(*url));
            if (!self)
                co_return;
            m_mainStream->crossfade(MusicPlayerState::autocrossfade);
            co_await m_weatherPlayer->crossfadeToNext();
            if (!self)
                co_return;
            m_logger.info(QStringLiteral("Main queue was refilled with a new track 2"));
        } else {
            // The built-in songs need no backend answer, so this branch leaves the session and the
            // weather as they are and has no fallback path.
            const QUrl url = m_playlists->randomFreeSong();
            co_await answerOf(m_mainPlayer->queueTrack(url));
            if (!self)
                co_return;
            m_mainStream->playQueuePlayer(MainPlayerManager::trackLocation(url), [] {});
        }
    });
}

void MusicManager::crossfadeToNewTrack()
{
    // Raised before the request, so the screen reacts at once and not only when the download is
    // done.
    setIsCrossfading(true);
    platform::spawnLater(this, [this]() -> QCoro::Task<> { co_await refillMainQueueAfterRefresh(); });
}

QCoro::Task<> MusicManager::refillMainQueueAfterRefresh()
{
    const QPointer<MusicManager> self(this);
    const auto url = co_await fetchNextTrackURL();
    if (!self)
        co_return;
    // Unlike the automatic change, a failure here starts no crossfade: the current track is
    // prepared again and the flag raised by crossfadeToNewTrack() is lowered.
    if (!url) {
        m_mainPlayer->replayCurrentTrack();
        setIsCrossfading(false);
        co_return;
    }
    co_await answerOf(m_mainPlayer->queueTrack(*url));
    if (!self)
        co_return;
    m_mainStream->crossfade(MusicPlayerState::autocrossfade);
    co_await m_weatherPlayer->crossfadeToNext();
    if (!self)
        co_return;
    m_logger.info(QStringLiteral("Main queue was refilled with a new track after refresh"));
}

// Only fills the queue: no crossfade is started, the weather player is not moved on, and a failure
// leaves the current track alone. isCrossfading is up while the track loads and is lowered on both
// outcomes.
QCoro::Task<> MusicManager::refillQueue()
{
    const QPointer<MusicManager> self(this);
    setIsCrossfading(true);
    const auto url = co_await fetchNextTrackURL();
    if (!self)
        co_return;
    if (!url) {
        setIsCrossfading(false);
        co_return;
    }
    co_await answerOf(m_mainPlayer->queueTrack(*url));
    if (!self)
        co_return;
    m_logger.info(QStringLiteral("Main queue was refilled with a new track"));
    setIsCrossfading(false);
}

QCoro::Task<> MusicManager::prepareMainTrack(std::optional<QUrl> url)
{
    if (!url)
        co_return;
    const QPointer<MusicManager> self(this);
    // The track is downloaded first, and the stream is then prepared from the local copy. The
    // manager is checked in between because m_mainStream belongs to it.
    const QUrl local = co_await answerOf(m_mainPlayer->downloadTrack(*url));
    if (!self)
        co_return;
    co_await m_mainStream->prepare(MainPlayerManager::trackLocation(local));
}

} // namespace sv
