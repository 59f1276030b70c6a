#pragma once

#include "audio/players/CrossfadePlayerBase.h"

#include <QPointer>

#include <functional>

namespace sv::audio {

class MultipleLayerCrossfadeMusicPlayer;

// The owner of a layer player: asked for the next item near the end of each pass.
class MultipleLayerCrossfadeMusicPlayerDelegate {
public:
    virtual ~MultipleLayerCrossfadeMusicPlayerDelegate() = default;
    virtual void fetchForCrossfade(MultipleLayerCrossfadeMusicPlayer *player) = 0;
    virtual void progressTimeChanged(MultipleLayerCrossfadeMusicPlayer *player) = 0;
    virtual void queueIsEmptyEvent(MultipleLayerCrossfadeMusicPlayer *player) = 0;
};

// One sound layer: loops by crossfading into its own file before the end. Its volume is a property the
// sliders bind to. Two players of the same layer id are equal.
class MultipleLayerCrossfadeMusicPlayer final : public CrossfadePlayerBase {
    Q_OBJECT
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QString id READ id CONSTANT)
public:
    // The layer players use (10, layer id, 1.0, 5.0).
    MultipleLayerCrossfadeMusicPlayer(std::int64_t fadeFPS, std::int64_t id, float crossfadeTime,
                                      double suffixTimeToCrossfade, Engine &engine, MixerNode *output = nullptr,
                                      QObject *parent = nullptr);
    ~MultipleLayerCrossfadeMusicPlayer() override;

    std::int64_t layerId() const { return m_layerId; }
    QString id() const { return QString::number(m_layerId); }

    // Held weakly when the delegate is a QObject; otherwise its owner clears it before it goes.
    void setDelegate(MultipleLayerCrossfadeMusicPlayerDelegate *delegate);
    MultipleLayerCrossfadeMusicPlayerDelegate *delegate() const;

    // Fades both players to 0 over `seconds`, pauses both, then runs `completion` (never when another
    // fade overtakes it).
    void pause(std::int64_t seconds, std::function<void()> completion = {});

    bool operator==(const MultipleLayerCrossfadeMusicPlayer &other) const { return m_layerId == other.m_layerId; }

Q_SIGNALS:
    void volumeChanged(float volume);

protected:
    void progressTime(double current) override;
    void requestNextItem() override;
    void crossfadeEnded() override;
    QString stateLogLine(MusicPlayerState state) const override;
    void volumeWritten() override;

private:
    std::int64_t m_layerId;
    MultipleLayerCrossfadeMusicPlayerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};

inline size_t qHash(const MultipleLayerCrossfadeMusicPlayer &player, size_t seed = 0)
{
    return ::qHash(qint64(player.layerId()), seed);
}

} // namespace sv::audio

template<>
struct std::hash<sv::audio::MultipleLayerCrossfadeMusicPlayer> {
    size_t operator()(const sv::audio::MultipleLayerCrossfadeMusicPlayer &p) const noexcept
    {
        return std::hash<std::int64_t>()(p.layerId());
    }
};
