/*
 * Collects the services the panels need and looks after their per-layer volume lists, which are
 * searched from the front.
 */
#include "panels/PanelServices.h"

#include "appcore/ScreenServices.h"
#include "platform/Installed.h"

namespace sv {

PanelServiceMembers::PanelServiceMembers(const ScreenServices &services)
    : m_player(platform::required(services.player, "the music manager")),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_settings(platform::required(services.settings, "the listener's settings")),
      m_analytics(services.analyticsOrInstalled())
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
    // Only an id that was not found gets here, which keeps ids unique.
    infos.append({id, volume});
    return false;
}

float volumeOf(const QList<LayerVolumeInfo> &infos, qint64 id)
{
    for (const auto &info : infos)
        if (info.id == id)
            return info.volume;
    // A layer silenced to 0 gives the same result as one without an entry.
    return 0;
}

} // namespace sv
