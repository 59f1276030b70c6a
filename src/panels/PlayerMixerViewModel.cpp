#include "panels/PlayerMixerViewModel.h"

#include "audio/players/CrossfadeMusicPlayer.h"
#include "core/NotificationNames.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "services/ConfigurationService.h"

namespace sv {

PlayerMixerViewModel::PlayerMixerViewModel(QObject *parent) : PlayerMixerViewModel(PanelServices::shared(), parent) {}

PlayerMixerViewModel::PlayerMixerViewModel(PanelServices services, QObject *parent)
    : QObject(parent),
      PanelServiceMembers(std::move(services)),
      m_layers(new RowListModel({"layerId", "imageName", "color", "isDisabled", "volume"}, this))
{
    auto &center = platform::NotificationCenter::defaultCenter();
    center.observe(NotificationName::soundscapeVolumeChanged, this, [this](const QVariantMap &) { readSoundscape(); });
    center.observe(NotificationName::weatherVolumeChanged, this, [this](const QVariantMap &) { readWeather(); });
    center.observe(NotificationName::layerVolumeChanged, this, [this](const QVariantMap &) { handleLayerVolumes(); });
    connect(&m_layer, &LayerManager::selectedLayerModelsChanged, this, &PlayerMixerViewModel::publishLayers);
    connect(&m_configuration, &ConfigurationService::canShowWetherSliderInMixerChanged, this,
            &PlayerMixerViewModel::canShowWeatherChanged);
    connect(&m_player.weatherPlayer(), &WeatherPlayerManager::playerSliderStateChanged, this,
            &PlayerMixerViewModel::weatherSliderStateChanged);
    publishLayers();
}

PlayerMixerViewModel::~PlayerMixerViewModel()
{
    if (m_appeared)
        disappear();
    // The listener's last move is kept: a rule or push still waiting runs now.
    if (m_weatherTimer.isActive()) {
        m_weatherTimer.stop();
        enableWeatherSyncIfNeeded();
    }
    if (m_settingsTimer.isActive()) {
        m_settingsTimer.stop();
        MusicManager *player = &m_player; // the services outlive the panels
        LayerManager *layer = &m_layer;
        ConfigurationService *configuration = &m_configuration;
        platform::spawn([player, layer, configuration]() -> QCoro::Task<> {
            co_await pushUserSettings(*player, *layer, *configuration);
        });
    }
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
    m_soundscapeVolume = m_player.mainPlayer().player().volume();
    Q_EMIT volumesChanged();
}

void PlayerMixerViewModel::readWeather()
{
    m_weatherVolume = m_player.weatherPlayer().player().volume();
    Q_EMIT volumesChanged();
}

// The soundscape and weather sliders follow the players through the notifications; only the layer
// sliders keep their own value.
void PlayerMixerViewModel::setSoundscapeVolume(double volume)
{
    m_player.mainPlayer().setVolume(float(volume));
    scheduleSettingsUpdate();
}

void PlayerMixerViewModel::setWeatherVolume(double volume)
{
    m_player.weatherPlayer().setVolume(float(volume));
    scheduleSettingsUpdate();
    weatherVolumeChanged();
}

void PlayerMixerViewModel::setLayerVolume(int layerId, double volume)
{
    const float v = float(volume);
    m_logger.debug(QStringLiteral("👻 Layer %1 volume changed to %2").arg(layerId).arg(double(v)));
    m_player.layerPlayer().setVolume(layerId, v);
    const bool updated = upsertVolume(m_layerVolumeInfos, layerId, v);
    m_logger.debug((updated ? QStringLiteral("👻 Layer %1 volume updated to %2")
                                     : QStringLiteral("👻 Layer %1 volume added with value %2"))
                                .arg(layerId)
                                .arg(double(v)));
    publishLayers();
    scheduleSettingsUpdate();
}

void PlayerMixerViewModel::removeLayer(int layerId)
{
    m_layer.removeLayerTrack(layerId);
    // The next start restores what the listener left.
    QList<qint64> ids;
    for (const auto &layer : m_layer.selectedLayerModels())
        ids.append(layer.id);
    saveSelectedLayers(m_configuration, m_defaults, ids);
}

void PlayerMixerViewModel::handleLayerVolumes()
{
    QStringList ids;
    for (const auto &player : m_player.layerPlayer().players())
        ids.append(QString::number(player->layerId()));
    m_logger.debug(QStringLiteral("👻 Handling layer volumes: [") + ids.join(QStringLiteral(", ")) +
                            QLatin1Char(']'));
    for (const auto &player : m_player.layerPlayer().players())
        upsertVolume(m_layerVolumeInfos, player->layerId(), player->volume());
    publishLayers();
}

void PlayerMixerViewModel::publishLayers()
{
    const int before = m_layers->count();
    QList<RowListModel::Row> rows;
    for (const auto &layer : m_layer.selectedLayerModels()) {
        rows.append(RowListModel::Row{layer.id,
                                      {layer.id, QString(QString::number(layer.id) + QStringLiteral("_1200")), layer.color,
                                       layer.imageURL.isEmpty(), double(volumeOf(m_layerVolumeInfos, layer.id))}});
    }
    m_layers->setRows(std::move(rows));
    if (m_layers->count() != before)
        Q_EMIT layerCountChanged();
}

// ---- the delayed effects --------------------------------------------------------------------------

void PlayerMixerViewModel::scheduleSettingsUpdate()
{
    const QPointer<PlayerMixerViewModel> self(this);
    m_settingsTimer.startOnce(kSettingsDelayMs, [self] {
        if (!self)
            return;
        platform::spawn([self]() -> QCoro::Task<> {
            if (self)
                co_await self->updateUserSettings();
        });
    });
}

void PlayerMixerViewModel::weatherVolumeChanged()
{
    const QPointer<PlayerMixerViewModel> self(this);
    m_weatherTimer.startOnce(kWeatherSyncDelayMs, [self] {
        if (self)
            self->enableWeatherSyncIfNeeded();
    });
}

void PlayerMixerViewModel::enableWeatherSyncIfNeeded()
{
    if (!m_configuration.enableWeatherSync())
        m_configuration.setEnableWeatherSync(true);
}

QCoro::Task<> PlayerMixerViewModel::updateUserSettings()
{
    MusicManager *player = &m_player;
    LayerManager *layer = &m_layer;
    ConfigurationService *configuration = &m_configuration;
    co_await pushUserSettings(*player, *layer, *configuration);
}

QCoro::Task<> PlayerMixerViewModel::pushUserSettings(MusicManager &player, LayerManager &layer,
                                                     ConfigurationService &configuration)
{
    panelTrace(QStringLiteral("⚡️ updateUserSettings() called from:"));
    const auto &layers = layer.selectedLayerModels();
    if (layers.isEmpty()) {
        panelTrace(QStringLiteral("❌ updateUserSettings aborted: layer is nil"));
        co_return;
    }
    const qint64 layerId = layers.first().id;
    const float mixerVolume = player.mainPlayer().player().volume();
    // A layer whose player is missing for the moment keeps the listener's stored volume, not zero.
    const auto *layerPlayer = player.layerPlayer().player(layerId);
    const float layerVolume = layerPlayer ? layerPlayer->volume() : configuration.layerVolume();
    const float weatherVolume = player.weatherPlayer().player().volume();
    const bool metric = configuration.usesMetricSystem();
    const bool weatherSync = configuration.enableWeatherSync();
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    panelTrace(QStringLiteral("📝 updateUserSettings values:\n- layer: ") + QString::number(layerId) +
               QStringLiteral("\n- mixerVolume: ") + QString::number(double(mixerVolume)) +
               QStringLiteral("\n- layerVolume: ") + QString::number(double(layerVolume)) +
               QStringLiteral("\n- weatherVolume: ") + QString::number(double(weatherVolume)) +
               QStringLiteral("\n- cTempUnit: ") + flag(metric) + QStringLiteral("\n- weatherSync: ") + flag(weatherSync));
    configuration.setTrackVolume(mixerVolume);
    configuration.setWeatherVolume(weatherVolume);
    configuration.setLayerVolume(layerVolume);
    co_await player.mainPlayer().sonvale().saveUserSettings(layerId, metric, weatherSync, mixerVolume, layerVolume,
                                                            weatherVolume);
}

} // namespace sv
