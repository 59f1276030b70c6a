#pragma once

#include "audio/players/CrossfadePlayerBase.h"

#include <functional>

namespace sv::audio {

// One sound layer: loops by crossfading into its own file before the end. Its volume is a property the
// sliders bind to. Two players of the same layer id are equal. Its owner connects to the signals: the
// next item is asked for near the end of each pass.
class MultipleLayerCrossfadeMusicPlayer final : public CrossfadePlayerBase {
    Q_OBJECT
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(qint64 id READ layerId CONSTANT)
public:
    // The layer players use (10, layer id, 1.0, 5.0).
    MultipleLayerCrossfadeMusicPlayer(std::int64_t fadeFPS, qint64 id, float crossfadeTime,
                                      double suffixTimeToCrossfade, Engine &engine, MixerNode *output = nullptr,
                                      QObject *parent = nullptr);
    ~MultipleLayerCrossfadeMusicPlayer() override;

    qint64 layerId() const { return m_layerId; }

    // Fades both players to 0 over `seconds`, pauses both, then runs `completion` (never when another
    // fade overtakes it).
    void pause(std::int64_t seconds, std::function<void()> completion = {});

    bool operator==(const MultipleLayerCrossfadeMusicPlayer &other) const { return m_layerId == other.m_layerId; }

Q_SIGNALS:
    void volumeChanged(float volume);
    // Near the end of a pass, on a later turn than the tick that found it: the owner queues the next one.
    void fetchForCrossfade(sv::audio::MultipleLayerCrossfadeMusicPlayer *player);
    // Every progress tick.
    void progressTimeChanged(sv::audio::MultipleLayerCrossfadeMusicPlayer *player);
    // A crossfade has ended: the queued item is the current one.
    void queueIsEmptyEvent(sv::audio::MultipleLayerCrossfadeMusicPlayer *player);

protected:
    void progressTime(double current) override;
    void requestNextItem() override;
    void crossfadeEnded() override;
    QString stateLogLine(MusicPlayerState state) const override;
    void volumeWritten() override;

private:
    qint64 m_layerId;
};

inline size_t qHash(const MultipleLayerCrossfadeMusicPlayer &player, size_t seed = 0)
{
    return ::qHash(player.layerId(), seed);
}

} // namespace sv::audio

template<>
struct std::hash<sv::audio::MultipleLayerCrossfadeMusicPlayer> {
    size_t operator()(const sv::audio::MultipleLayerCrossfadeMusicPlayer &p) const noexcept
    {
        return std::hash<qint64>()(p.layerId());
    }
};
