/*
 * Carries volumes both ways between the mixer's sliders and the listener's settings and layer
 * players. A soundscape or weather move is written to the settings, and the displayed number
 * changes only when their signal leads back to a read method. Layer volumes are also kept in a
 * list of the panel's own, which a move or a pass over the layer players updates; the rows are
 * then rebuilt from that list and the current selection. Moves also arm the delayed push, and
 * weather moves the sync rule, which the destructor completes if they are still waiting.
 */
#include "panels/PlayerMixerViewModel.h"

#include "appcore/ScreenServices.h"

#include "audio/players/CrossfadeMusicPlayer.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"

namespace sv {

PlayerMixerViewModel::PlayerMixerViewModel(QObject *parent)
    : PlayerMixerViewModel(ScreenServices::installed(), parent)
{
}

PlayerMixerViewModel::PlayerMixerViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      PanelServiceMembers(services),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_layers(new TypedRowListModel<LayerVolumeRow>(this))
{
    connect(&m_settings, &UserSettings::soundscapeVolumeChanged, this, &PlayerMixerViewModel::readSoundscape);
    connect(&m_settings, &UserSettings::weatherVolumeChanged, this, &PlayerMixerViewModel::readWeather);
    connect(&m_settings, &UserSettings::layerVolumesChanged, this, &PlayerMixerViewModel::handleLayerVolumes);
    connect(&m_layer, &LayerManager::selectedLayerModelsChanged, this, &PlayerMixerViewModel::publishLayers);
    connect(&m_configuration, &ConfigurationService::canShowWetherSliderInMixerChanged, this,
            &PlayerMixerViewModel::canShowWeatherChanged);
    connect(&m_player.weatherPlayer(), &WeatherPlayerManager::playerSliderStateChanged, this,
            &PlayerMixerViewModel::weatherSliderStateChanged);
    // The connections report only later changes, so the rows for layers already selected are built
    // here.
    publishLayers();
}

PlayerMixerViewModel::~PlayerMixerViewModel()
{
    // A panel destroyed while on screen still sends the closing event that pairs with its opening
    // one.
    if (m_appeared)
        disappear();
    // The listener's last move is kept: a rule or push still waiting runs now.
    if (m_weatherTimer.isActive()) {
        m_weatherTimer.stop();
        // Runs only if the timer was waiting; otherwise closing an untouched mixer would switch
        // weather sync on.
        enableWeatherSyncIfNeeded();
    }
    m_settings.flushPendingPush();
    panelTrace(QStringLiteral("🗑 PlayerMixerViewModel deinit"));
}

bool PlayerMixerViewModel::canShowWeather() const { return m_configuration.canShowWetherSliderInMixer(); }

int PlayerMixerViewModel::weatherSliderState() const { return int(m_player.weatherPlayer().playerSliderState()); }

void PlayerMixerViewModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    m_analytics.send(AnalyticEvent::mixerOpened);
    readSoundscape();
    readWeather();
    handleLayerVolumes();
}

void PlayerMixerViewModel::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    m_analytics.send(AnalyticEvent::mixerClosed);
}

void PlayerMixerViewModel::readSoundscape()
{
    m_soundscapeVolume = m_settings.soundscapeVolume();
    // One signal serves both volumes, so a change to either makes QML read both again.
    Q_EMIT volumesChanged();
}

void PlayerMixerViewModel::readWeather()
{
    m_weatherVolume = m_settings.weatherVolume();
    Q_EMIT volumesChanged();
}

// The soundscape and weather sliders follow the players through the notifications; only the layer
// sliders keep their own value.
void PlayerMixerViewModel::setSoundscapeVolume(double volume)
{
    m_settings.setSoundscapeVolume(float(volume));
    scheduleSettingsUpdate();
}

void PlayerMixerViewModel::setWeatherVolume(double volume)
{
    m_settings.setWeatherVolume(float(volume));
    scheduleSettingsUpdate();
    // Called from the slider's setter and not from readWeather, so a volume changed elsewhere does
    // not arm the sync rule.
    weatherVolumeChanged();
}

void PlayerMixerViewModel::setLayerVolume(qint64 layerId, double volume)
{
    const float v = float(volume);
    m_logger.debug(QStringLiteral("👻 Layer %1 volume changed to %2").arg(layerId).arg(double(v)));
    m_settings.setLayerVolume(layerId, v);
    // Written after the settings call: should that call trigger handleLayerVolumes, the listener's
    // value still lands last.
    const bool updated = upsertVolume(m_layerVolumeInfos, layerId, v);
    m_logger.debug((updated ? QStringLiteral("👻 Layer %1 volume updated to %2")
                                     : QStringLiteral("👻 Layer %1 volume added with value %2"))
                                .arg(layerId)
                                .arg(double(v)));
    publishLayers();
    scheduleSettingsUpdate();
}

void PlayerMixerViewModel::removeLayer(qint64 layerId)
{
    // The layer's entry stays in m_layerVolumeInfos but gets no row, since publishLayers goes by
    // the selection.
    m_layer.removeLayerTrack(layerId);
    // The next start restores what the listener left.
    m_settings.storeSelectedLayers();
}

void PlayerMixerViewModel::handleLayerVolumes()
{
    QStringList ids;
    for (const auto &player : m_player.layerPlayer().players())
        ids.append(QString::number(player->layerId()));
    m_logger.debug(QStringLiteral("👻 Handling layer volumes: [") + ids.join(QStringLiteral(", ")) +
                            QLatin1Char(']'));
    // Merges without clearing: with 5 at 0.7 and 9 at 0.2 listed, a lone player for 5 at 0.4
    // leaves 5 at 0.4 and 9 at 0.2.
    for (const auto &player : m_player.layerPlayer().players())
        upsertVolume(m_layerVolumeInfos, player->layerId(), player->volume());
    publishLayers();
}

void PlayerMixerViewModel::publishLayers()
{
    // Taken before setRows so the counts can be compared; swapping one layer for another changes
    // the rows without emitting layerCountChanged.
    const int before = m_layers->count();
    QList<LayerVolumeRow> rows;
    for (const auto &layer : m_layer.selectedLayerModels()) {
        rows.append({.layerId = layer.id,
                     .imageName = QString::number(layer.id) + QStringLiteral("_1200"),
                     .color = layer.color,
                     .isDisabled = layer.imageURL.isEmpty(),
                     .volume = double(volumeOf(m_layerVolumeInfos, layer.id))});
    }
    m_layers->setRows(std::move(rows));
    if (m_layers->count() != before)
        Q_EMIT layerCountChanged();
}

// ---- the delayed effects --------------------------------------------------------------------------

void PlayerMixerViewModel::scheduleSettingsUpdate() { m_settings.schedulePush(); }

bool PlayerMixerViewModel::isSettingsUpdatePending() const { return m_settings.isPushPending(); }

void PlayerMixerViewModel::weatherVolumeChanged()
{
    const QPointer<PlayerMixerViewModel> self(this);
    // Each move starts the wait over: moves at 0, 100 and 250 ms run the rule once, at about 550
    // ms.
    m_weatherTimer.startOnce(kWeatherSyncDelayMs, [self] {
        if (self)
            self->enableWeatherSyncIfNeeded();
    });
}

void PlayerMixerViewModel::enableWeatherSyncIfNeeded()
{
    // The rule only ever turns sync on, and leaves the setting unwritten when it is on already.
    if (!m_settings.enableWeatherSync())
        m_settings.setEnableWeatherSync(true);
}

QCoro::Task<> PlayerMixerViewModel::updateUserSettings()
{
    UserSettings *settings = &m_settings; // the application's: it outlives the panel
    co_await settings->push();
}

} // namespace sv
