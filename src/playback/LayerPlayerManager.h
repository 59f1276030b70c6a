#pragma once

#include "core/DebounceManager.h"
#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

namespace sv::audio {
class Engine;
class MixerNode;
} // namespace sv::audio

namespace sv {

// The players of the sounding layers, at most four, in the order they were added; one per layer id.
// Each loops its file without end. Main thread only.
class LayerPlayerManager final : public QObject {
    Q_OBJECT
public:
    using Player = audio::MultipleLayerCrossfadeMusicPlayer;
    using PlayerPtr = std::shared_ptr<Player>;

    static constexpr int kMaxPlayers = 4;
    static constexpr double kDebounceSeconds = 2.0;
    // A removed player fades out over one second; it leaves the set when the fade ends, and at the
    // latest this long after its removal began, whatever happened to the fade meanwhile.
    static constexpr int kRemoveFadeSeconds = 1;
    static constexpr int kLeaveDeadlineMs = 2000;

    // Players play into `output` (the engine's main mixer when none is given).
    explicit LayerPlayerManager(audio::Engine &engine, audio::MixerNode *output = nullptr,
                                AnalyticManager analytics = AnalyticManager(), QObject *parent = nullptr);
    ~LayerPlayerManager() override;


    const QList<PlayerPtr> &players() const { return m_players; }
    QList<qint64> layerIds() const;

    // The first player's volume; 0 (and an error line) without players.
    float getVolumeForInitialLayer() const;
    float volumeForInitialLayer() const { return getVolumeForInitialLayer(); }
    // Sets one layer's volume, announces it and reports it after a 2.0 s quiet period.
    void setVolume(qint64 layerId, float volume);
    std::optional<float> maxLayerVolume() const;
    float volumeForLayer(qint64 layerId) const;
    Player *player(qint64 layerId) const;
    PlayerPtr playerPtr(qint64 layerId) const;

    // Players on their way out (see removePlayer) are left to their fade-out by both.
    void playAll();
    void pauseAll(int seconds);
    void resetAll();

    // Starts or continues the layer with the file at `url` (crossfading into it). A layer whose player
    // is on its way out is refused like one without a player; the owner adds it again once it has left.
    QCoro::Task<> playNext(qint64 layerId, QUrl url);
    // Creates the layer's player and loads `url` without playing (refused as playNext is).
    QCoro::Task<> preparePlayer(qint64 layerId, QUrl url);
    void addPlayer(PlayerPtr player);
    // Fades the layer's player out over 1 s, then drops it. From here on the player is leaving: nothing
    // starts, pauses or loops it again, and it leaves the set when its fade ends or, should anything
    // have cut the fade short, at the deadline. It counts toward the four until then.
    void removePlayer(const PlayerPtr &player);
    // Whether the layer's player is fading out on its way out of the set.
    bool isLeaving(qint64 layerId) const { return m_leaving.contains(layerId); }

    // A player near the end of its pass: it crossfades into its own file again (not while it leaves).
    void fetchForCrossfade(Player *player);

Q_SIGNALS:
    // A removed layer's fade-out has ended and its player has left the set, so the set has room again
    // (after the player is gone from `players()`). The coordinator answers by running its selection
    // diff again: a layer refused while four players still existed gets its player now.
    void layerPlayerDidLeave(qint64 layerId);
    void playersChanged();

private:
    void createPlayerIfRoom(qint64 layerId);
    void queueAndCrossfade(Player &player, const QString &location);
    // Drops the layer's player when it is still leaving under `serial` (the fade's end and the deadline
    // both ask; the first one drops it).
    void dropPlayer(qint64 layerId, quint64 serial);

    struct Leaving {
        quint64 serial = 0;
        std::shared_ptr<platform::Timer> deadline;
    };

    const platform::Logger m_logger{"com.sonvale", "LayerPlayerManager"};
    audio::Engine &m_engine;
    audio::MixerNode *m_output;
    AnalyticManager m_analytics;
    DebounceManager m_manager{kDebounceSeconds};
    QList<PlayerPtr> m_players;
    QHash<qint64, Leaving> m_leaving;
    quint64 m_leaveSerial = 0;

};

// A URL as the stream players take it: a local path for a file URL, else the address.
QString playerLocation(const QUrl &url);

} // namespace sv
