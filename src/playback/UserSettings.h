#pragma once

#include "platform/Clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace sv {

class ConfigurationService;
class LayerManager;
class MusicManager;

namespace platform {
class UserDefaults;
}

// The values the listener sets: the soundscape, weather and layer volumes (held by the players), the
// temperature unit and weather sync, the selected layers kept for the next start and the layer grid's
// column count (held by the settings store). Screens read and set them here and follow the typed
// signals; nothing else writes them. The player managers announce their volume changes by name; this
// is the one place that listens and turns them into the signals below, on the same turn.
//
// The settings push stores the three live volumes and sends them, with the first selected layer, the
// unit and weather sync, to the backend. It is written here once: `push` sends now, `schedulePush`
// sends once 2.0 s after the last of a burst of calls. A first layer without a player sends the stored
// layer volume. Main thread only.
class UserSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double soundscapeVolume READ soundscapeVolumeValue WRITE setSoundscapeVolumeValue NOTIFY soundscapeVolumeChanged)
    Q_PROPERTY(double weatherVolume READ weatherVolumeValue WRITE setWeatherVolumeValue NOTIFY weatherVolumeChanged)
    Q_PROPERTY(bool usesMetricSystem READ usesMetricSystem WRITE setUsesMetricSystem NOTIFY usesMetricSystemChanged)
    Q_PROPERTY(bool enableWeatherSync READ enableWeatherSync WRITE setEnableWeatherSync NOTIFY enableWeatherSyncChanged)
    Q_PROPERTY(int colomnCount READ colomnCount WRITE setColomnCount NOTIFY colomnCountChanged)

public:
    static constexpr int kPushDelayMs = 2000;

    // Every member is required.
    struct Services {
        MusicManager *player = nullptr;
        LayerManager *layer = nullptr;
        ConfigurationService *configuration = nullptr;
        platform::UserDefaults *defaults = nullptr;
    };

    explicit UserSettings(Services services, QObject *parent = nullptr);
    ~UserSettings() override;

    // The soundscape (main) volume, 0 to 1: the main crossfade player's. Setting it goes through the
    // main player manager, which announces it.
    float soundscapeVolume() const;
    void setSoundscapeVolume(float volume);
    // The weather volume: the weather crossfade player's.
    float weatherVolume() const;
    void setWeatherVolume(float volume);
    // A layer's volume: its player's; none while the layer has no player.
    std::optional<float> layerVolume(qint64 layerId) const;
    // The loudest layer player's volume; none without layer players.
    std::optional<float> maxLayerVolume() const;
    // Sets the layer's player's volume (nothing without a player; the player manager says so).
    void setLayerVolume(qint64 layerId, float volume);

    bool usesMetricSystem() const;
    void setUsesMetricSystem(bool metric);
    bool enableWeatherSync() const;
    void setEnableWeatherSync(bool enabled);

    // The layer grid's columns, 3 until the listener chose; stored under "colomnCount".
    int colomnCount() const;
    bool isColomnCountStored() const;
    void setColomnCount(int count);

    // The selected layers the next start restores ("selectedLayers").
    QList<qint64> selectedLayers() const;
    void setSelectedLayers(const QList<qint64> &ids);
    // Keeps the layer manager's current selection for the next start.
    void storeSelectedLayers();

    // The settings push, now. Nothing is stored or sent without a selected layer.
    QCoro::Task<> push();
    // Restarts the 2.0 s wait of the delayed push.
    void schedulePush();
    bool isPushPending() const { return m_pushTimer.isActive(); }
    // A delayed push still waiting is sent now (the listener's last move is never lost).
    void flushPendingPush();

Q_SIGNALS:
    void soundscapeVolumeChanged();
    void weatherVolumeChanged();
    // Some layer's volume changed; read the one wanted.
    void layerVolumesChanged();
    void usesMetricSystemChanged();
    void enableWeatherSyncChanged();
    void colomnCountChanged();
    void selectedLayersChanged();

private:
    double soundscapeVolumeValue() const { return double(soundscapeVolume()); }
    void setSoundscapeVolumeValue(double volume) { setSoundscapeVolume(float(volume)); }
    double weatherVolumeValue() const { return double(weatherVolume()); }
    void setWeatherVolumeValue(double volume) { setWeatherVolume(float(volume)); }
    void startPush();

    MusicManager &m_player;
    LayerManager &m_layer;
    ConfigurationService &m_configuration;
    platform::UserDefaults &m_defaults;
    platform::Timer m_pushTimer;
};

} // namespace sv
