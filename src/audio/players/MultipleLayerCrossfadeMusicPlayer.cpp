#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"

namespace sv::audio {

MultipleLayerCrossfadeMusicPlayer::MultipleLayerCrossfadeMusicPlayer(std::int64_t fadeFPS, std::int64_t id,
                                                                     float crossfadeTime,
                                                                     double suffixTimeToCrossfade, Engine &engine,
                                                                     MixerNode *output, QObject *parent)
    : CrossfadePlayerBase(fadeFPS, crossfadeTime, suffixTimeToCrossfade, engine, output, parent), m_layerId(id)
{
}

MultipleLayerCrossfadeMusicPlayer::~MultipleLayerCrossfadeMusicPlayer() = default;

void MultipleLayerCrossfadeMusicPlayer::setDelegate(MultipleLayerCrossfadeMusicPlayerDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

MultipleLayerCrossfadeMusicPlayerDelegate *MultipleLayerCrossfadeMusicPlayer::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void MultipleLayerCrossfadeMusicPlayer::pause(std::int64_t seconds, std::function<void()> completion)
{
    pauseWithCompletion(seconds, std::move(completion));
}

void MultipleLayerCrossfadeMusicPlayer::progressTime(double)
{
    if (auto *d = delegate())
        d->progressTimeChanged(this);
}

void MultipleLayerCrossfadeMusicPlayer::requestNextItem()
{
    // Read the delegate now; ask it on a further turn.
    if (delegate())
        later([this] {
            if (auto *d = delegate())
                d->fetchForCrossfade(this);
        });
}

void MultipleLayerCrossfadeMusicPlayer::crossfadeEnded()
{
    if (auto *d = delegate())
        d->queueIsEmptyEvent(this);
}

QString MultipleLayerCrossfadeMusicPlayer::stateLogLine(MusicPlayerState state) const
{
    return QStringLiteral("crossfade Player state: ") + caseName(state) + QStringLiteral(", layers");
}

void MultipleLayerCrossfadeMusicPlayer::volumeWritten() { Q_EMIT volumeChanged(volume()); }

} // namespace sv::audio
