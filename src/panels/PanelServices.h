#pragma once

#include "services/telemetry/AnalyticManager.h"

#include <QList>
#include <QString>

#include <iostream>
#include <optional>

namespace sv {

class ConfigurationService;
struct ScreenServices;
class LayerManager;
class MusicManager;
class UserSettings;

namespace platform {
class UserDefaults;
}

// What the panels' models work with. Every member but analytics is required; the models QML makes
// take them from the services the composition root installed for the screens, tests pass their own.
struct PanelServices {
    MusicManager *player = nullptr;
    LayerManager *layer = nullptr;
    ConfigurationService *configuration = nullptr;
    platform::UserDefaults *defaults = nullptr;
    UserSettings *settings = nullptr;
    std::optional<AnalyticManager> analytics;

    // The panels' part of the screens' services.
    static PanelServices of(const ScreenServices &screens);
};

// The services a panel's view model works with, taken from PanelServices, each required one checked
// once (a missing one ends the process, naming it). A view model derives from it after QObject.
class PanelServiceMembers {
protected:
    explicit PanelServiceMembers(PanelServices services);

    MusicManager &m_player;
    LayerManager &m_layer;
    ConfigurationService &m_configuration;
    platform::UserDefaults &m_defaults;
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
