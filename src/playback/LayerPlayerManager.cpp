/*
 * Keeps the players of the sounding layers in one list and takes each from creation to its
 * fade-out. playNext and preparePlayer make a player when there is room and then look it up by
 * layer id, so a full list and a leaving layer end in the same refusal. A player's own signal
 * leads back to fetchForCrossfade, which queues the same file again and so makes the loop. Removal
 * has two steps: removePlayer enters the layer in m_leaving and starts the fade, and dropPlayer
 * takes it out of both containers on a later turn.
 */
#include "playback/LayerPlayerManager.h"

#include "core/NotificationNames.h"
#include "audio/engine/StreamPlayer.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QStringList>

#include <algorithm>

namespace sv {

using audio::MusicPlayerState;

QString playerLocation(const QUrl &url) { return url.isLocalFile() ? url.toLocalFile() : url.toString(); }

LayerPlayerManager::LayerPlayerManager(audio::Engine &engine, audio::MixerNode *output, AnalyticManager analytics,
                                       QObject *parent)
    : QObject(parent), m_engine(engine), m_output(output), m_analytics(std::move(analytics))
{
}

LayerPlayerManager::~LayerPlayerManager() = default; // the players' connections end with this object

QList<qint64> LayerPlayerManager::layerIds() const
{
    QList<qint64> ids;
    for (const auto &p : m_players)
        ids.append(p->layerId());
    return ids;
}

float LayerPlayerManager::getVolumeForInitialLayer() const
{
    if (m_players.isEmpty()) {
        m_logger.error(QStringLiteral("Player not found for getVolumeForInitialLayer"));
        return 0;
    }
    return m_players.first()->volume();
}

void LayerPlayerManager::setVolume(qint64 layerId, float volume)
{
    Player *p = player(layerId);
    if (!p) {
        m_logger.error(QStringLiteral("Player not found for setVolume, layerId: %1").arg(layerId));
        return;
    }
    p->setVolume(volume);
    platform::runLaterOnMain(this, [] {
        platform::NotificationCenter::defaultCenter().post(NotificationName::layerVolumeChanged);
    });
    // The report can still be waiting when the manager is destroyed, so it holds a guarded pointer
    // and then does nothing.
    QPointer<LayerPlayerManager> self(this);
    m_manager.debounce([self, layerId] {
        if (auto *me = self.data())
            me->m_analytics.send(AnalyticEvent::layerVolChange(QString::number(layerId)));
    });
}

std::optional<float> LayerPlayerManager::maxLayerVolume() const
{
    std::optional<float> result;
    // Seeding with the player's own volume keeps an empty list apart from silence: volumes 0.2,
    // 0.6 and 0.4 give 0.6, and no players give none instead of 0.
    for (const auto &p : m_players)
        result = std::max(result.value_or(p->volume()), p->volume());
    return result;
}

float LayerPlayerManager::volumeForLayer(qint64 layerId) const
{
    const Player *p = player(layerId);
    return p ? p->volume() : 0.0f;
}

// The pointer is borrowed from the list and can dangle once the player is dropped; code that waits
// in between takes playerPtr instead.
LayerPlayerManager::Player *LayerPlayerManager::player(qint64 layerId) const { return playerPtr(layerId).get(); }

LayerPlayerManager::PlayerPtr LayerPlayerManager::playerPtr(qint64 layerId) const
{
    for (const auto &p : m_players)
        if (p->layerId() == layerId)
            return p;
    return nullptr;
}

void LayerPlayerManager::playAll()
{
    for (const auto &p : m_players)
        if (!isLeaving(p->layerId()))
            p->play();
}

void LayerPlayerManager::pauseAll(int seconds)
{
    // A leaving player is fading out already; a new fade would take the place of the one it leaves by.
    for (const auto &p : m_players)
        if (!isLeaving(p->layerId()))
            p->pause(seconds);
}

void LayerPlayerManager::resetAll()
{
    // Leaving players are reset too. Each reset runs on a later turn, by when the player may have
    // been dropped, hence the weak pointer.
    for (const auto &p : m_players) {
        QPointer<Player> weak(p.get());
        platform::runLaterOnMain(this, [weak] {
            if (weak)
                weak->reset();
        });
    }
}

void LayerPlayerManager::createPlayerIfRoom(qint64 layerId)
{
    // Leaving players still count here. When the layer already has a player, the new one made
    // below is turned away by addPlayer, so callers look the player up afterwards and must not
    // assume a fresh one.
    if (m_players.size() >= kMaxPlayers)
        return;
    addPlayer(std::make_shared<Player>(10, layerId, 1.0f, 5.0, m_engine, m_output));
}

void LayerPlayerManager::queueAndCrossfade(Player &p, const QString &location)
{
    // The slot has to hold the new file before the crossfade is asked for.
    auto slot = p.crossfadePlayer();
    p.setupQueuePlayer(location, slot);
    p.setCrossfadePlayer(slot);
    p.crossfade(MusicPlayerState::autocrossfade);
}

QCoro::Task<> LayerPlayerManager::playNext(qint64 layerId, QUrl url)
{
    createPlayerIfRoom(layerId);
    // A leaving player is still in the list, so the lookup alone would find it and start a
    // crossfade over its fade-out.
    Player *p = isLeaving(layerId) ? nullptr : player(layerId);
    if (!p) {
        m_logger.error(QStringLiteral("👻 Player not found for playNext, layerId: %1").arg(layerId));
        co_return;
    }
    queueAndCrossfade(*p, playerLocation(url));
}

QCoro::Task<> LayerPlayerManager::preparePlayer(qint64 layerId, QUrl url)
{
    createPlayerIfRoom(layerId);
    const PlayerPtr p = isLeaving(layerId) ? nullptr : playerPtr(layerId); // kept alive across the wait
    if (!p) {
        m_logger.error(QStringLiteral("Player not found for layerId: %1").arg(layerId));
        co_return;
    }
    co_await p->prepare(playerLocation(url));
}

void LayerPlayerManager::addPlayer(PlayerPtr newPlayer)
{
    if (!newPlayer)
        return;
    if (player(newPlayer->layerId())) {
        m_logger.info(QStringLiteral("👻 Player already exists"));
        return;
    }
    m_logger.debug(QStringLiteral("👻 Add player: %1").arg(newPlayer->layerId()));
    QStringList ids, volumes;
    for (const auto &p : m_players) {
        ids.append(QString::number(p->layerId()));
        volumes.append(QString::number(double(p->volume())));
    }
    m_logger.debug(QStringLiteral("👻 Players items before add: [%1], volume: [%2]")
                       .arg(ids.join(QStringLiteral(", ")), volumes.join(QStringLiteral(", "))));
    // Read before the append, or last() would be the new player itself. With volumes 0.3 and 0.7
    // in the list the newcomer starts at 0.7, whatever volume it was built with.
    newPlayer->setVolume(m_players.isEmpty() ? 1.0f : m_players.last()->volume());
    connect(newPlayer.get(), &Player::fetchForCrossfade, this, &LayerPlayerManager::fetchForCrossfade);
    m_players.append(std::move(newPlayer));
    Q_EMIT playersChanged();
}

void LayerPlayerManager::removePlayer(const PlayerPtr &removed)
{
    if (!removed)
        return;
    const qint64 layerId = removed->layerId();
    QList<PlayerPtr> matching;
    for (const auto &p : m_players)
        if (p->layerId() == layerId)
            matching.append(p);
    m_logger.debug(QStringLiteral("👻 Remove player: %1, remaining players count: %2")
                       .arg(layerId)
                       .arg(m_players.size() - 1));
    for (const auto &each : matching) {
        Player *p = player(each->layerId());
        if (!p) {
            m_logger.error(QStringLiteral("Player not found for pause, layerId: %1").arg(each->layerId()));
            continue;
        }
        if (isLeaving(layerId))
            continue; // its fade-out is under way
        // The fade's end drops the player. Any later fade of the player (a pause, a play, its own loop)
        // would cancel that end for good, so those are held off while it leaves, and the deadline drops
        // it all the same.
        const quint64 serial = ++m_leaveSerial;
        auto deadline = std::make_shared<platform::Timer>();
        // From this entry on isLeaving holds, so playAll, pauseAll and the crossfade methods pass
        // the player over. The entry also keeps the deadline timer alive until it is erased.
        m_leaving.insert(layerId, Leaving{serial, deadline});
        QPointer<LayerPlayerManager> self(this);
        const auto drop = [self, layerId, serial] {
            // Dropped on a later turn, outside the player's and the timer's own calls.
            if (self)
                platform::runLaterOnMain(self.data(), [self, layerId, serial] {
                    if (auto *me = self.data())
                        me->dropPlayer(layerId, serial);
                });
        };
        deadline->startOnce(kLeaveDeadlineMs, drop);
        p->pause(kRemoveFadeSeconds, drop);
    }
}

void LayerPlayerManager::dropPlayer(qint64 layerId, quint64 serial)
{
    // The serial tells one removal from the next. If layer 7 left under serial 3, was added again
    // and is now leaving under 4, a late call with 3 finds 4 and stops, sparing the new player's
    // fade.
    const auto leaving = m_leaving.constFind(layerId);
    if (leaving == m_leaving.cend() || leaving->serial != serial)
        return; // dropped already, by the other of the two
    // Erased before the signals below, so a listener that adds the layer again finds it no longer
    // leaving.
    m_leaving.erase(leaving);
    const auto before = m_players.size();
    for (const auto &q : std::as_const(m_players)) {
        if (q && q->layerId() == layerId) {
            // A shared pointer held elsewhere, as by a preparePlayer still waiting, can outlive
            // the removal; without this the player's signal would still reach fetchForCrossfade.
            disconnect(q.get(), nullptr, this, nullptr);
            q->crossfadeManager().cancel(); // whatever still steps its volumes ends with it
        }
    }
    m_players.removeIf([layerId](const PlayerPtr &q) { return q && q->layerId() == layerId; });
    if (m_players.size() == before)
        return;
    Q_EMIT playersChanged();
    Q_EMIT layerPlayerDidLeave(layerId);
}

void LayerPlayerManager::fetchForCrossfade(Player *p)
{
    if (!p || isLeaving(p->layerId()))
        return; // a leaving layer starts no further pass
    // Without a loaded item and its location there is nothing to repeat, so the request is let go.
    if (!p->player() || !p->player()->hasItem())
        return;
    const QString location = p->player()->itemLocation();
    if (location.isEmpty())
        return;
    queueAndCrossfade(*p, location);
    m_logger.debug(QStringLiteral("👻 Start fetching for crossfade, layerId: %1, volume: %2")
                       .arg(p->layerId())
                       .arg(double(p->volume()), 0, 'f', 6));
}

} // namespace sv
