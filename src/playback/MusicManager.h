#pragma once

#include "audio/players/MusicPlayerState.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "playback/LayerManager.h"
#include "playback/LayerPlayerManager.h"
#include "playback/MainPlayerManager.h"
#include "playback/PlaybackManager.h"
#include "playback/PlayerSession.h"
#include "playback/WeatherPlayerManager.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>
#include <optional>

namespace sv::audio {
class CrossfadeMusicPlayer;
class Engine;
class LocalAudioPlayerManager;
class PlaylistManager;
} // namespace sv::audio

namespace sv {

class ConfigurationService;
class CrashlyticsManager;
class NetworkMonitorService;
class PulseAnalyticsManager;
class TaskManager;

// The one object through which the screens, menus, shortcuts and media keys control the sound: it owns
// the main, layer and weather managers, holds the pulse player, the remote commands and the countdown,
// and publishes whether playback is ready, paused or crossfading and the Now Playing session.
// Main thread only.
class MusicManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool isPausedIndicator READ isPausedIndicator NOTIFY isPausedIndicatorChanged)
    Q_PROPERTY(bool isCrossfading READ isCrossfading WRITE setIsCrossfading NOTIFY isCrossfadingChanged)
public:
    // Where the present playback was started: the player screen's start-up (backend tracks) or the
    // signed-out welcome screen (built-in songs).
    enum class Source { main, login };
    Q_ENUM(Source)

    static constexpr int kMaxLayers = LayerPlayerManager::kMaxPlayers;
    static constexpr int kSleepFadeSeconds = 5;

    // What the coordinator works with: every member is required, except analytics (the process-wide
    // engine list when absent). The composition root passes its own; tests pass fakes.
    struct Services {
        audio::Engine *engine = nullptr;
        std::unique_ptr<PlaybackManagerProtocol> playbackService;
        SonvaleRepository *repository = nullptr;
        NetworkMonitorService *network = nullptr;
        LayerManager *layer = nullptr;
        TaskManager *scheduler = nullptr;
        ConfigurationService *configuration = nullptr;
        audio::LocalAudioPlayerManager *beatsPlayer = nullptr;
        PulseAnalyticsManager *pulseAnalytics = nullptr;
        CrashlyticsManager *crash = nullptr;
        std::optional<AnalyticManager> analytics;
    };

    static MusicManager &shared();
    explicit MusicManager(Services services, QObject *parent = nullptr);
    ~MusicManager() override;

    // Published state.
    bool isReady() const { return m_isReady; }
    bool isPaused() const { return m_isPaused; }
    bool isPausedIndicator() const { return m_isPausedIndicator; }
    bool isCrossfading() const { return m_isCrossfading; }
    void setIsCrossfading(bool value);
    const std::optional<PlayerSession> &session() const { return m_session; }
    // Every assignment updates the Now Playing information.
    void setSession(std::optional<PlayerSession> session);
    Source source() const { return m_source; }

    MainPlayerManager &mainPlayer() const { return *m_mainPlayer; }
    LayerPlayerManager &layerPlayer() const { return *m_layerPlayer; }
    WeatherPlayerManager &weatherPlayer() const { return *m_weatherPlayer; }
    audio::CrossfadeMusicPlayer &mainStreamPlayer() const { return *m_mainStream; }
    // The main stream as the listener hears it: the play or pause last asked for takes effect at once,
    // though a pause's fade-out runs a second before the stream itself reads "paused". Play/stop
    // toggles read this, so a toggle during that fade resumes instead of pausing a second time.
    audio::MusicPlayerState mainStateHeard() const;
    audio::CrossfadeMusicPlayer &weatherStreamPlayer() const { return *m_weatherStream; }
    PlaybackManagerProtocol &playbackService() const { return *m_playbackService; }
    audio::LocalAudioPlayerManager &beatsPlayer() const { return m_beatsPlayer; }
    LayerManager &layer() const { return m_layer; }
    TaskManager &scheduler() const { return m_scheduler; }
    const platform::Logger &logger() const { return m_logger; }

    // The screen that shows the player (the welcome screen's or the player screen's view model): the last
    // one to say so when it is shown. Only that screen acts on musicManagerStateChanged. Held weakly.
    void setPlayerScreen(QObject *screen) { m_playerScreen = screen; }
    QObject *playerScreen() const { return m_playerScreen.data(); }

    // Gets every player ready for a start: the volumes that are given, the first main track (silent),
    // the layer players (only with a layer volume) and the weather name; `isReady` last.
    QCoro::Task<> preparePlayers(std::optional<QUrl> url, QList<qint64> layers, std::optional<QString> weather,
                                 std::optional<float> mainVolume, std::optional<float> layerVolume,
                                 std::optional<float> weatherVolume, Source source);
    // Fetches a layer's files, selects it (appended to the selection) and starts or prepares its player.
    // A layer that was selected when the fetch began and is no longer once it ends gets neither.
    QCoro::Task<> addLayerPlayer(qint64 id);

    // Main, layers, weather and pulse, when the main track is paused or stopped.
    Q_INVOKABLE void playAll();
    // The main track only, when it is paused or stopped.
    Q_INVOKABLE void playMainOnly();
    // Resumes when paused, else brings a new track into the queue (while ready only).
    Q_INVOKABLE void refreshMain();
    // Fades every stream out over `seconds` and pauses the pulse (unless the main track is stopped).
    Q_INVOKABLE void pauseAll(int seconds);
    // Back to the state after creation; source, session, sleep timer and player screen stay.
    void resetPlayers();
    void mainTrackStateChanged(audio::MusicPlayerState state);
    void updateNowPlaying();

    // The sleep timer: pauseAll(5) after `seconds`; a new call replaces the running timer. While the
    // countdown is paused the sleep stop is held, and its resume re-arms it for the moved end.
    Q_INVOKABLE void startTimer(double seconds);
    // Cancels the sleep timer and forgets it.
    Q_INVOKABLE void cancelTimer();
    bool hasTimerTask() const { return m_timerArmed || m_timerHeldMs.has_value(); }

    // Whether one of this manager's tasks waits for a network answer (the next track, its download, a
    // layer's files). Lets a caller wait for the answers instead of guessing how long they take; what
    // the tasks wait for on the clock is not counted.
    bool hasRequestInFlight() const { return m_requestsInFlight > 0; }

    // The main track: the backend's answer, or why it gave none (each request's own).
    QCoro::Task<ServiceResult<SonvaleUserRequestModel>> requestNextTrack();
    QCoro::Task<std::optional<QUrl>> fetchNextTrackURL();
    // The listener's refresh: a new track at once, with a crossfade.
    Q_INVOKABLE void crossfadeToNewTrack();
    // The player screen's recovery after a failed item: the same as the listener's refresh.
    void refreshAfterFailure() { crossfadeToNewTrack(); }
    // A new track crossfaded in as an automatic change, then the weather follows.
    QCoro::Task<> refillMainQueueAfterRefresh();
    // The first track of a playback start: set on the main player, not started.
    QCoro::Task<> prepareMainTrack(std::optional<QUrl> url);

    // The main player needs its next track: the automatic track change.
    void mainPlayerManagerDidFinishPlaying();
    // The selection changed: players follow it, additions first, then removals.
    void layersDidChange(const QList<LayerSelectedModel> &layers);
    // A removal has made room, so a layer refused meanwhile gets its player.
    void layerPlayerDidLeave(qint64 layerId);
    // Weather sync went on while the weather player was neither playing nor paused.
    void weatherSyncDidChange();

Q_SIGNALS:
    void isReadyChanged();
    void isPausedChanged();
    void isPausedIndicatorChanged();
    void isCrossfadingChanged();
    void sessionChanged();
    // An automatic change has begun: the main player asked for the track that follows its current one.
    void nextTrackRequested();
    // Every new state of the main stream player, for the screen that shows the player.
    void musicManagerStateChanged(sv::audio::MusicPlayerState state);

private:
    void setupCallbacks();
    bool remoteCommand(const char *which);
    void setIsReady(bool value);
    void setIsPaused(bool value);
    void setIsPausedIndicator(bool value);
    bool mainIsPausedOrStopped() const;
    QCoro::Task<> runLayerDiff(QList<LayerSelectedModel> layers);
    QCoro::Task<> refillQueue();
    void armSleep(qint64 ms);
    void sleepEnded();
    void countdownPauseChanged();
    // Awaits `request`, counted as a request in flight meanwhile.
    template<typename T>
    QCoro::Task<T> answerOf(QCoro::Task<T> request);

    audio::Engine &m_engine;
    std::unique_ptr<audio::CrossfadeMusicPlayer> m_mainStream;
    std::unique_ptr<audio::CrossfadeMusicPlayer> m_weatherStream;
    std::unique_ptr<PlaybackManagerProtocol> m_playbackService;
    SonvaleRepository &m_sonvaleRepository;
    std::unique_ptr<audio::PlaylistManager> m_playlistRepository;
    std::unique_ptr<audio::PlaylistManager> m_playlists;
    NetworkMonitorService &m_networkConnectionService;
    ConfigurationService &m_configuration;
    audio::LocalAudioPlayerManager &m_beatsPlayer;
    LayerManager &m_layer;
    TaskManager &m_scheduler;
    PulseAnalyticsManager &m_pulseAnalytics;
    AnalyticManager m_analytics;
    const platform::Logger m_logger{"MusicPlayerManager", "player"};

    std::unique_ptr<MainPlayerManager> m_mainPlayer;
    std::unique_ptr<LayerPlayerManager> m_layerPlayer;
    std::unique_ptr<WeatherPlayerManager> m_weatherPlayer;

    QPointer<QObject> m_playerScreen;

    Source m_source = Source::main;
    std::optional<PlayerSession> m_session;
    bool m_isReady = false;
    bool m_isPaused = true;
    bool m_isPausedIndicator = true;
    bool m_isCrossfading = false;

    // The sleep timer: armed on the clock, or held with the time that was left.
    platform::Timer m_sleepTimer;
    bool m_timerArmed = false;
    qint64 m_timerEndsMs = 0;
    std::optional<qint64> m_timerHeldMs;

    int m_requestsInFlight = 0;
};

} // namespace sv
