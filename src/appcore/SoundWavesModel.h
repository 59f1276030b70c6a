#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sv {

class LayerManager;
class MusicManager;
class UserSettings;
struct ScreenServices;

// What the sound-wave band shows: the main, layer and weather volumes (read when it is made and on
// each change of the listener's volumes), whether weather sounds, the layer wave's colour and the
// paused state. The layer wave follows the first selected layer, whose colour it takes.
class SoundWavesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double mainVolume READ mainVolume NOTIFY volumesChanged)
    Q_PROPERTY(double layerVolume READ layerVolume NOTIFY volumesChanged)
    Q_PROPERTY(double weatherVolume READ weatherVolume NOTIFY volumesChanged)
    Q_PROPERTY(bool weatherEnabled READ weatherEnabled NOTIFY volumesChanged)
    Q_PROPERTY(QColor layerColor READ layerColor NOTIFY volumesChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
public:
    // On the services the composition root installed for the screens.
    explicit SoundWavesModel(QObject *parent = nullptr);
    // The player, the layers and the listener's settings are required (a missing one ends the process).
    explicit SoundWavesModel(const ScreenServices &services, QObject *parent = nullptr);

    double mainVolume() const { return m_main; }
    double layerVolume() const { return m_layer; }
    double weatherVolume() const { return m_weather; }
    bool weatherEnabled() const { return m_weatherEnabled; }
    QColor layerColor() const { return m_color; }
    bool isPaused() const;

Q_SIGNALS:
    void volumesChanged();
    void isPausedChanged();

private:
    void readVolumes();

    MusicManager &m_player;
    LayerManager &m_layers;
    UserSettings &m_settings;
    double m_main = 0;
    double m_layer = 0;
    double m_weather = 0;
    bool m_weatherEnabled = false;
    QColor m_color = Qt::white;
};

} // namespace sv
