#pragma once

#include "panels/PanelServices.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "panels/PanelRows.h"
#include "playback/UserSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sv {

class ConfigurationService;

// The mixer's model: the soundscape, layer and weather volumes its sliders show, kept in step with
// changes made elsewhere through the listener's settings' signals, and two delayed effects of the
// listener's moves: the settings' push (stored and sent 2.0 s after the last move of any slider) and
// the weather-sync rule (on 0.3 s after the last move of the weather slider). A push or rule still
// waiting when the panel goes runs then, so the last move is never lost. Created by the panel; main
// thread only.
class PlayerMixerViewModel : public QObject, protected PanelServiceMembers {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double soundscapeVolume READ soundscapeVolume NOTIFY volumesChanged)
    Q_PROPERTY(double weatherVolume READ weatherVolume NOTIFY volumesChanged)
    Q_PROPERTY(bool canShowWeather READ canShowWeather NOTIFY canShowWeatherChanged)
    // The weather slider's look: 0 grey, 1 dark blue, 2 bright blue.
    Q_PROPERTY(int weatherSliderState READ weatherSliderState NOTIFY weatherSliderStateChanged)
    // The selected layers (LayerVolumeRow).
    Q_PROPERTY(sv::RowListModel *layers READ layers CONSTANT)
    Q_PROPERTY(int layerCount READ layerCount NOTIFY layerCountChanged)

public:
    static constexpr int kSettingsDelayMs = UserSettings::kPushDelayMs;
    static constexpr int kWeatherSyncDelayMs = 300;

    explicit PlayerMixerViewModel(QObject *parent = nullptr);
    explicit PlayerMixerViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~PlayerMixerViewModel() override;

    double soundscapeVolume() const { return double(m_soundscapeVolume); }
    double weatherVolume() const { return double(m_weatherVolume); }
    bool canShowWeather() const;
    int weatherSliderState() const;
    RowListModel *layers() const { return m_layers; }
    int layerCount() const { return m_layers->count(); }
    const QList<LayerVolumeInfo> &layerVolumeInfos() const { return m_layerVolumeInfos; }
    bool isSettingsUpdatePending() const;

    // The panel came on screen (fills the volumes) and left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    // The sliders: each sets the volume on its player and schedules the push.
    Q_INVOKABLE void setSoundscapeVolume(double volume);
    Q_INVOKABLE void setWeatherVolume(double volume);
    Q_INVOKABLE void setLayerVolume(qint64 layerId, double volume);
    // A layer row's remove button.
    Q_INVOKABLE void removeLayer(qint64 layerId);

    void scheduleSettingsUpdate();
    void weatherVolumeChanged();
    void enableWeatherSyncIfNeeded();
    // The listener's settings pushed now.
    QCoro::Task<> updateUserSettings();
    void handleLayerVolumes();

Q_SIGNALS:
    void volumesChanged();
    void canShowWeatherChanged();
    void weatherSliderStateChanged();
    void layerCountChanged();

private:
    void publishLayers();
    void readSoundscape();
    void readWeather();

    ConfigurationService &m_configuration;
    const platform::Logger m_logger{"com.sonvale", "PlayerMixerView"};

    float m_soundscapeVolume = 0;
    float m_weatherVolume = 0;
    QList<LayerVolumeInfo> m_layerVolumeInfos;
    bool m_appeared = false;
    platform::Timer m_weatherTimer;
    TypedRowListModel<LayerVolumeRow> *m_layers;
};

} // namespace sv
