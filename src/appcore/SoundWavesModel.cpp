/*
 * Keeps a snapshot of the volumes, the weather state and the layer colour for QML to read. A
 * change in the settings, the layer selection or the weather player reruns readVolumes(), which
 * reads the whole snapshot again and raises one signal for it. The paused state is not stored: its
 * getter asks the player, and the player's signal is passed on.
 */
#include "appcore/SoundWavesModel.h"

#include "appcore/ScreenServices.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/UserSettings.h"

namespace sv {

SoundWavesModel::SoundWavesModel(QObject *parent) : SoundWavesModel(ScreenServices::installed(), parent) {}

SoundWavesModel::SoundWavesModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_player(platform::required(services.player, "the music manager")),
      m_layers(platform::required(services.layer, "the layer manager")),
      m_settings(platform::required(services.settings, "the listener's settings"))
{
    connect(&m_settings, &UserSettings::soundscapeVolumeChanged, this, &SoundWavesModel::readVolumes);
    connect(&m_settings, &UserSettings::layerVolumesChanged, this, &SoundWavesModel::readVolumes);
    connect(&m_settings, &UserSettings::weatherVolumeChanged, this, &SoundWavesModel::readVolumes);
    connect(&m_layers, &LayerManager::selectedLayerModelsChanged, this, &SoundWavesModel::readVolumes);
    connect(&m_player.weatherPlayer(), &WeatherPlayerManager::isWeatherEnabledChanged, this,
            &SoundWavesModel::readVolumes);
    connect(&m_player, &MusicManager::isPausedChanged, this, &SoundWavesModel::isPausedChanged);
    // Fills the values before the first getter call; nothing can be connected to the signal yet.
    readVolumes();
}

bool SoundWavesModel::isPaused() const { return m_player.isPaused(); }

void SoundWavesModel::readVolumes()
{
    m_main = double(m_settings.soundscapeVolume());
    const auto &selected = m_layers.selectedLayerModels();
    // A layer without a stored volume reads as 0, the same as no selected layer.
    m_layer = selected.isEmpty() ? 0.0 : double(m_settings.layerVolume(selected.first().id).value_or(0.0f));
    // An invalid colour falls back to white, as does an empty selection.
    m_color = selected.isEmpty() || !selected.first().color.isValid() ? QColor(Qt::white) : selected.first().color;
    m_weather = double(m_settings.weatherVolume());
    m_weatherEnabled = m_player.weatherPlayer().isWeatherEnabled();
    Q_EMIT volumesChanged();
}

} // namespace sv
