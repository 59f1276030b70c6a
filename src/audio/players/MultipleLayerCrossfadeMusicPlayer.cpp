#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"

namespace sv::audio {

MultipleLayerCrossfadeMusicPlayer::MultipleLayerCrossfadeMusicPlayer(std::int64_t fadeFPS, qint64 id,
                                                                     float crossfadeTime,
                                                                     double suffixTimeToCrossfade, Engine &engine,
                                                                     MixerNode *output, QObject *parent)
    : CrossfadePlayerBase(fadeFPS, crossfadeTime, suffixTimeToCrossfade, engine, output, parent), m_layerId(id)
{
}

MultipleLayerCrossfadeMusicPlayer::~MultipleLayerCrossfadeMusicPlayer() = default;

void MultipleLayerCrossfadeMusicPlayer::pause(std::int64_t seconds, std::function<void()> completion)
{
    pauseWithCompletion(seconds, std::move(completion));
}

void MultipleLayerCrossfadeMusicPlayer::progressTime(double) { Q_EMIT progressTimeChanged(this); }

void MultipleLayerCrossfadeMusicPlayer::requestNextItem()
{
    later([this] { Q_EMIT fetchForCrossfade(this); });
}

void MultipleLayerCrossfadeMusicPlayer::crossfadeEnded() { Q_EMIT queueIsEmptyEvent(this); }

QString MultipleLayerCrossfadeMusicPlayer::stateLogLine(MusicPlayerState state) const
{
    return QStringLiteral("crossfade Player state: ") + caseName(state) + QStringLiteral(", layers");
}

void MultipleLayerCrossfadeMusicPlayer::volumeWritten() { Q_EMIT volumeChanged(volume()); }

} // namespace sv::audio
