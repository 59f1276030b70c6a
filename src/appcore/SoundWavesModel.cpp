#include "appcore/SoundWavesModel.h"

#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/MultipleLayerCrossfadeMusicPlayer.h"
#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"

namespace sv {

SoundWavesModel::SoundWavesModel(QObject *parent) : SoundWavesModel(MusicManager::shared(), LayerManager::shared(), parent)
{
}

SoundWavesModel::SoundWavesModel(MusicManager &player, LayerManager &layers, QObject *parent)
    : QObject(parent), m_player(player), m_layers(layers)
{
    auto &center = platform::NotificationCenter::defaultCenter();
    for (const QString &name : {NotificationName::soundscapeVolumeChanged, NotificationName::layerVolumeChanged,
                                NotificationName::weatherVolumeChanged})
        center.observe(name, this, [this](const QVariantMap &) { readVolumes(); });
    connect(&m_layers, &LayerManager::selectedLayerModelsChanged, this, &SoundWavesModel::readVolumes);
    connect(&m_player.weatherPlayer(), &WeatherPlayerManager::isWeatherEnabledChanged, this,
            &SoundWavesModel::readVolumes);
    connect(&m_player, &MusicManager::isPausedChanged, this, &SoundWavesModel::isPausedChanged);
    readVolumes();
}

bool SoundWavesModel::isPaused() const { return m_player.isPaused(); }

void SoundWavesModel::readVolumes()
{
    m_main = double(m_player.mainPlayer().player().volume());
    const auto &selected = m_layers.selectedLayerModels();
    const auto *layer = selected.isEmpty() ? nullptr : m_player.layerPlayer().player(selected.first().id);
    m_layer = layer ? double(layer->volume()) : 0.0;
    m_color = selected.isEmpty() || !selected.first().color.isValid() ? QColor(Qt::white) : selected.first().color;
    m_weather = double(m_player.weatherStreamPlayer().volume());
    m_weatherEnabled = m_player.weatherPlayer().isWeatherEnabled();
    Q_EMIT volumesChanged();
}

} // namespace sv
