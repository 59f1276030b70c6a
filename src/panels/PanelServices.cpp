#include "panels/PanelServices.h"

#include "appcore/ScreenServices.h"
#include "platform/Installed.h"

#include "platform/UserDefaults.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"

namespace sv {

PanelServices PanelServices::of(const ScreenServices &screens)
{
    PanelServices s;
    s.player = screens.player;
    s.layer = screens.layer;
    s.configuration = screens.configuration;
    s.defaults = screens.defaults;
    s.settings = screens.settings;
    return s;
}

PanelServiceMembers::PanelServiceMembers(PanelServices services)
    : m_player(platform::required(services.player, "the music manager")),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_defaults(platform::required(services.defaults, "the settings store")),
      m_settings(platform::required(services.settings, "the listener's settings")),
      m_analytics(services.analytics ? std::move(*services.analytics) : AnalyticManager())
{
}

bool upsertVolume(QList<LayerVolumeInfo> &infos, qint64 id, float volume)
{
    for (auto &info : infos) {
        if (info.id == id) {
            info.volume = volume;
            return true;
        }
    }
    infos.append({id, volume});
    return false;
}

float volumeOf(const QList<LayerVolumeInfo> &infos, qint64 id)
{
    for (const auto &info : infos)
        if (info.id == id)
            return info.volume;
    return 0;
}

} // namespace sv
