/*
 * Runs the main track: it mirrors the crossfade player's volumes and time into properties, fetches
 * tracks into the media cache and answers the player's request for a successor. The constructor
 * hooks four callbacks onto the player; three feed the properties, and the fourth leads to
 * startFetchingSongForCrossfade, which asks for a track through nextTrackNeeded or, offline,
 * repeats the current one. queueTrack and replayCurrentTrack only fill the queue, so a crossfade
 * has to be started separately afterwards.
 */
#include "playback/MainPlayerManager.h"

#include "core/NotificationNames.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/engine/StreamPlayer.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "services/device/NetworkMonitorService.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace sv {

using audio::debugQuoted;
using audio::MusicPlayerState;
using audio::timeLine;
using platform::console;

namespace {

const QString kNoConnectionReplay =
    QStringLiteral("Main player is playing previous audio because of no internet connection");

} // namespace

QString MainPlayerManager::trackLocation(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

MainPlayerManager::MainPlayerManager(audio::CrossfadeMusicPlayer &player, NetworkMonitorService &networkConnection,
                                     SonvaleRepository &repository, CrashlyticsManager &crash, QObject *parent)
    : QObject(parent),
      m_networkConnection(networkConnection),
      m_sonvale(repository),
      m_player(player),
      m_crash(crash)
{
    // The player is only referenced and can outlive this object, and the destructor leaves the
    // callbacks in place, so each one checks the weak pointer.
    QPointer<MainPlayerManager> weak(this);
    m_player.playerVolumeChanged = [weak](std::optional<float> v) {
        if (MainPlayerManager *self = weak.data()) {
            self->m_volume = v.value_or(0.0f);
            Q_EMIT self->volumeChanged();
        }
    };
    m_player.queueVolumeChanged = [weak](std::optional<float> v) {
        MainPlayerManager *self = weak.data();
        // No value leaves the last queue volume standing, whereas the main volume above falls to
        // 0.
        if (self && v) {
            self->m_queueVolume = *v;
            Q_EMIT self->queueVolumeChanged();
        }
    };
    m_player.progressTimeChanged = [weak](double t) {
        if (MainPlayerManager *self = weak.data()) {
            self->m_currentTime = t;
            Q_EMIT self->currentTimeChanged();
        }
    };
    m_player.startFetchingSongForCrossfade = [weak] {
        if (MainPlayerManager *self = weak.data())
            self->startFetchingSongForCrossfade();
    };
    platform::runLaterOnMain(this, [this] { m_player.setVolume(kInitialPlayerVolume); });
}

MainPlayerManager::~MainPlayerManager() = default;

bool MainPlayerManager::isCacheFile(const QUrl &url) const
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo file(url.toLocalFile());
    // canonicalFilePath is empty for a folder that does not exist, and then nothing counts as
    // cached. Links are resolved on both sides, and only direct children match: with the folder
    // /cache, /cache/a.mp3 passes and /cache/old/a.mp3 does not.
    const QString folder = QFileInfo(m_sonvale.cacheDirectory()).canonicalFilePath();
    return !folder.isEmpty() && file.exists() && file.canonicalPath() == folder;
}

void MainPlayerManager::setLocalTrackURL(const std::optional<QUrl> &url)
{
    const std::optional<QUrl> replaced = std::exchange(m_localTrackURL, url);
    // Remote addresses and files elsewhere (the built-in songs) are left alone.
    if (replaced && isCacheFile(*replaced))
        m_sonvale.removeCachedLayer(*replaced);
}

void MainPlayerManager::setVolume(float volume)
{
    m_player.setVolume(volume);
    // The context is the application, not this object, so the announcement by name goes out even
    // if the manager is gone by then; only the signal needs it.
    platform::runLaterOnMain(QCoreApplication::instance(), [self = QPointer<MainPlayerManager>(this)] {
        platform::NotificationCenter::defaultCenter().post(NotificationName::soundscapeVolumeChanged);
        if (self)
            Q_EMIT self->volumeAnnounced();
    });
    m_manager.debounce([] { AnalyticManager::track(AnalyticEvent::mainVolChange); });
}

void MainPlayerManager::pause(std::int64_t seconds)
{
    m_player.pause(seconds);
    console(debugQuoted(timeLine(QStringLiteral("Main player paused!!!"))));
}

QCoro::Task<QUrl> MainPlayerManager::downloadTrack(QUrl url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    // The extension is the address's only when it is a short run of letters and digits.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                         SonvaleRepository::trackFileExtension(address);
    QPointer<MainPlayerManager> self(this);
    const std::optional<QUrl> saved = co_await m_sonvale.downloadToCache(address, name); // the repository outlives us
    // After a failed download the remote address is stored, which still deletes the previous
    // cached file. If the manager has gone meanwhile, the caller gets the result but nothing is
    // stored.
    const QUrl result = saved.value_or(url);
    if (self)
        self->setLocalTrackURL(result);
    co_return result;
}

QCoro::Task<> MainPlayerManager::queueTrack(QUrl url)
{
    QPointer<MainPlayerManager> self(this);
    const QUrl local = co_await downloadTrack(url);
    // m_player is reached through this object, so it must not be touched after the wait once the
    // manager is gone.
    if (!self)
        co_return;
    auto slot = m_player.crossfadePlayer();
    m_player.setupQueuePlayer(trackLocation(local), slot);
    m_player.setCrossfadePlayer(slot);
}

void MainPlayerManager::replayCurrentTrack()
{
    // With nothing loaded the queue is left as it was. The location comes from the player itself,
    // so no download is needed and this works offline.
    audio::StreamPlayer *current = m_player.player();
    if (!current || !current->hasItem() || current->itemLocation().isEmpty())
        return;
    auto slot = m_player.crossfadePlayer();
    m_player.setupQueuePlayer(current->itemLocation(), slot);
    m_player.setCrossfadePlayer(slot);
}

void MainPlayerManager::startFetchingSongForCrossfade()
{
    m_logger.info(QStringLiteral("[%1] Start fetching song for crossfade").arg(platform::timeText()));
    if (m_isPreparingPlayer) {
        m_logger.info(QStringLiteral("[%1] Already preparing main player, skipping...").arg(platform::timeText()));
        return;
    }
    m_isPreparingPlayer = true;
    m_logger.info(QStringLiteral("[%1] Main Queue is empty, preparing player...").arg(platform::timeText()));
    QPointer<MainPlayerManager> weak(this);
    // Runs on a later turn, and the connection is checked at that moment, not when the request
    // came in.
    platform::runLaterOnMain(QCoreApplication::instance(), [weak] {
        MainPlayerManager *self = weak.data();
        if (!self)
            return;
        if (self->m_networkConnection.isConnected()) {
            Q_EMIT self->nextTrackNeeded();
        } else {
            self->replayWithoutConnection();
        }
    });
    // Covers only the start of the task; a second request for the same item is kept away by the
    // player's own crossfading flag.
    m_isPreparingPlayer = false;
}

void MainPlayerManager::replayWithoutConnection()
{
    // replayCurrentTrack only queues the item, and the crossfade needs it in place, so the order
    // counts.
    replayCurrentTrack();
    m_player.crossfade(MusicPlayerState::autocrossfade);
    console(debugQuoted(timeLine(kNoConnectionReplay)));
    m_crash.log(kNoConnectionReplay);
}

} // namespace sv
