#include "playback/UserSettings.h"

#include "audio/players/CrossfadeMusicPlayer.h"
#include "core/NotificationNames.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "services/ConfigurationService.h"

#include <QPointer>

#include <iostream>

namespace sv {

namespace {

void trace(const QString &text) { std::cout << text.toStdString() << std::endl; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

UserSettings::UserSettings(Services services, QObject *parent)
    : QObject(parent),
      m_player(platform::required(services.player, "the music manager")),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_defaults(platform::required(services.defaults, "the settings store"))
{
    auto &center = platform::NotificationCenter::defaultCenter();
    center.observe(NotificationName::soundscapeVolumeChanged, this,
                   [this](const QVariantMap &) { Q_EMIT soundscapeVolumeChanged(); });
    center.observe(NotificationName::weatherVolumeChanged, this,
                   [this](const QVariantMap &) { Q_EMIT weatherVolumeChanged(); });
    center.observe(NotificationName::layerVolumeChanged, this,
                   [this](const QVariantMap &) { Q_EMIT layerVolumesChanged(); });
    connect(&m_configuration, &ConfigurationService::usesMetricSystemChanged, this,
            &UserSettings::usesMetricSystemChanged);
    connect(&m_configuration, &ConfigurationService::enableWeatherSyncChanged, this,
            &UserSettings::enableWeatherSyncChanged);
}

UserSettings::~UserSettings() = default;

// ---- the volumes --------------------------------------------------------------------------------

float UserSettings::soundscapeVolume() const { return m_player.mainPlayer().player().volume(); }

void UserSettings::setSoundscapeVolume(float volume) { m_player.mainPlayer().setVolume(volume); }

float UserSettings::weatherVolume() const { return m_player.weatherPlayer().player().volume(); }

void UserSettings::setWeatherVolume(float volume) { m_player.weatherPlayer().setVolume(volume); }

std::optional<float> UserSettings::layerVolume(qint64 layerId) const
{
    if (const auto *player = m_player.layerPlayer().player(layerId))
        return player->volume();
    return std::nullopt;
}

std::optional<float> UserSettings::maxLayerVolume() const { return m_player.layerPlayer().maxLayerVolume(); }

void UserSettings::setLayerVolume(qint64 layerId, float volume) { m_player.layerPlayer().setVolume(layerId, volume); }

// ---- the store's values -------------------------------------------------------------------------

bool UserSettings::usesMetricSystem() const { return m_configuration.usesMetricSystem(); }

void UserSettings::setUsesMetricSystem(bool metric) { m_configuration.setUsesMetricSystem(metric); }

bool UserSettings::enableWeatherSync() const { return m_configuration.enableWeatherSync(); }

void UserSettings::setEnableWeatherSync(bool enabled) { m_configuration.setEnableWeatherSync(enabled); }

int UserSettings::colomnCount() const
{
    return int(m_defaults.value(settings::user::colomnCount));
}

bool UserSettings::isColomnCountStored() const { return m_defaults.isStored(settings::user::colomnCount); }

void UserSettings::setColomnCount(int count)
{
    if (count == colomnCount() && isColomnCountStored())
        return;
    m_defaults.setValue(settings::user::colomnCount, qint64(count));
    Q_EMIT colomnCountChanged();
}

QList<qint64> UserSettings::selectedLayers() const { return m_configuration.selectedLayers(); }

void UserSettings::setSelectedLayers(const QList<qint64> &ids)
{
    m_configuration.setSelectedLayers(ids);
    m_defaults.setValue(settings::user::selectedLayers, ids);
    Q_EMIT selectedLayersChanged();
}

void UserSettings::storeSelectedLayers()
{
    QList<qint64> ids;
    for (const auto &layer : m_layer.selectedLayerModels())
        ids.append(layer.id);
    setSelectedLayers(ids);
}

// ---- the push -----------------------------------------------------------------------------------

QCoro::Task<> UserSettings::push()
{
    trace(QStringLiteral("⚡️ updateUserSettings() called from:"));
    const auto &layers = m_layer.selectedLayerModels();
    if (layers.isEmpty()) {
        trace(QStringLiteral("❌ updateUserSettings aborted: layer is nil"));
        co_return;
    }
    const qint64 layerId = layers.first().id;
    const float mixerVolume = soundscapeVolume();
    // A layer whose player is missing for the moment (still loading, or refused) keeps the listener's
    // stored volume: sending silence would overwrite what the listener chose.
    const float layerVol = layerVolume(layerId).value_or(m_configuration.layerVolume());
    const float weatherVol = weatherVolume();
    const bool metric = m_configuration.usesMetricSystem();
    const bool weatherSync = m_configuration.enableWeatherSync();
    trace(QStringLiteral("📝 updateUserSettings values:\n- layer: ") + QString::number(layerId) +
          QStringLiteral("\n- mixerVolume: ") + QString::number(double(mixerVolume)) +
          QStringLiteral("\n- layerVolume: ") + QString::number(double(layerVol)) +
          QStringLiteral("\n- weatherVolume: ") + QString::number(double(weatherVol)) +
          QStringLiteral("\n- cTempUnit: ") + flag(metric) + QStringLiteral("\n- weatherSync: ") + flag(weatherSync));
    m_configuration.setTrackVolume(mixerVolume);
    m_configuration.setWeatherVolume(weatherVol);
    m_configuration.setLayerVolume(layerVol);
    // The repository outlives this object; nothing here is touched after the answer, which is not used.
    co_await m_player.mainPlayer().sonvale().saveUserSettings(layerId, metric, weatherSync, mixerVolume, layerVol,
                                                              weatherVol);
}

void UserSettings::startPush()
{
    const QPointer<UserSettings> self(this);
    platform::spawn([self]() -> QCoro::Task<> {
        if (UserSettings *settings = self.data())
            co_await settings->push();
    });
}

void UserSettings::schedulePush()
{
    m_pushTimer.startOnce(kPushDelayMs, [this] { startPush(); });
}

void UserSettings::flushPendingPush()
{
    if (!m_pushTimer.isActive())
        return;
    m_pushTimer.stop();
    startPush();
}

} // namespace sv
