#pragma once

#include "core/DebounceManager.h"
#include "platform/Logger.h"
#include "services/repository/SonvaleRepository.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace sv {

class CrashlyticsManager;
class NetworkMonitorService;

namespace audio {
class CrossfadeMusicPlayer;
}

// The endless main track on its crossfade player: 25.0 s before an item ends, the player asks for a
// successor; online the delegate brings one in, offline the current track is queued again and
// crossfaded into. Downloaded tracks are kept in the media cache under a fresh UUID name, one at a
// time: storing a new location deletes the previous cached file. Main thread only.
class MainPlayerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(float queueVolume READ queueVolume NOTIFY queueVolumeChanged)
    Q_PROPERTY(float volume READ volume NOTIFY volumeChanged)
public:
    static constexpr double kVolumeEventDebounceSeconds = 2.0;
    static constexpr float kInitialPlayerVolume = 0.1f;

    MainPlayerManager(audio::CrossfadeMusicPlayer &player, NetworkMonitorService &networkConnection,
                      SonvaleRepository &repository, CrashlyticsManager &crash, QObject *parent = nullptr);
    ~MainPlayerManager() override;

    double currentTime() const { return m_currentTime; }
    float queueVolume() const { return m_queueVolume; }
    float volume() const { return m_volume; }

    audio::CrossfadeMusicPlayer &player() const { return m_player; }
    const SonvaleRepository &sonvale() const { return m_sonvale; }
    const std::optional<QUrl> &localTrackURL() const { return m_localTrackURL; }
    // Storing a location deletes the replaced one's file when that is a file of the media cache.
    void setLocalTrackURL(const std::optional<QUrl> &url);


    bool isPreparingPlayer() const { return m_isPreparingPlayer; }

    // The main side's volume; on a later turn posts "soundscape volume is changed" and emits
    // volumeAnnounced, and, 2.0 s after the last of a burst, sends "main_vol_change".
    void setVolume(float volume);
    // Pauses the player with a fade-out of `seconds`.
    void pause(std::int64_t seconds);
    // The track fetched into the media cache, or `url` itself when that failed (it then streams).
    // The result becomes localTrackURL.
    QCoro::Task<QUrl> downloadTrack(QUrl url);
    // downloadTrack, then the result waits as the player's queued item.
    QCoro::Task<> queueTrack(QUrl url);
    // The current item's location becomes the queued item again.
    void replayCurrentTrack();

    // The text of a track's location as the player takes it: a local path for a file, else the address.
    static QString trackLocation(const QUrl &url);

Q_SIGNALS:
    // The current item is 25 s from its end with a network connection: whoever brings in the next main
    // track (the playback coordinator) puts it on the queue and crossfades into it.
    void nextTrackNeeded();
    void currentTimeChanged();
    void queueVolumeChanged();
    // The volume the player applies now (fades included).
    void volumeChanged();
    // A volume set through setVolume, on the turn it is announced by name.
    void volumeAnnounced();

private:
    void startFetchingSongForCrossfade();
    void replayWithoutConnection();
    bool isCacheFile(const QUrl &url) const;

    double m_currentTime = 0;
    float m_queueVolume = 1.0f;
    float m_volume = 1.0f;
    NetworkMonitorService &m_networkConnection;
    SonvaleRepository &m_sonvale;
    audio::CrossfadeMusicPlayer &m_player;
    std::optional<QUrl> m_localTrackURL;
    DebounceManager m_manager{kVolumeEventDebounceSeconds};
    bool m_isPreparingPlayer = false;
    CrashlyticsManager &m_crash;
    const platform::Logger m_logger{"com.sonvale", "MainPlayerManager"};
};

} // namespace sv
