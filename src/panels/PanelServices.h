#pragma once

#include "services/telemetry/AnalyticManager.h"

#include <QList>
#include <QString>

#include <iostream>

namespace sv {

class LayerManager;
class MusicManager;
class UserSettings;
struct ScreenServices;

// The services a panel's view model works with, taken from the screens' services, each one checked
// once (a missing one ends the process, naming it). A view model derives from it after QObject.
class PanelServiceMembers {
protected:
    explicit PanelServiceMembers(const ScreenServices &services);

    MusicManager &m_player;
    LayerManager &m_layer;
    UserSettings &m_settings;
    AnalyticManager m_analytics;
};

// The volume a panel shows for one layer; at most one entry per layer id in a panel's list.
struct LayerVolumeInfo {
    qint64 id = 0;
    float volume = 0;
};

// Sets the first entry of `infos` with `id` to `volume` or appends one. Returns whether one was updated.
bool upsertVolume(QList<LayerVolumeInfo> &infos, qint64 id, float volume);
// The volume of the first entry with `id`; 0 when there is none.
float volumeOf(const QList<LayerVolumeInfo> &infos, qint64 id);

// One diagnostic line on standard output.
inline void panelTrace(const QString &text) { std::cout << text.toStdString() << std::endl; }

} // namespace sv
