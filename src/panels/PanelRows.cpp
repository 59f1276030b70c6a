/*
 * Hands the fields of a layer row to its list model one role at a time, as QVariants for QML.
 */
#include "panels/PanelRows.h"

namespace sv {

QVariant LayerVolumeRow::value(Role role) const
{
    switch (role) {
    case Role::LayerId: return layerId;
    case Role::ImageName: return imageName;
    case Role::Color: return color;
    case Role::IsDisabled: return isDisabled;
    case Role::Volume: return volume;
    }
    // With no default case above, compilers can warn about a role left out; a value outside the
    // enum gives an invalid QVariant.
    return {};
}

QVariant LayerTileRow::value(Role role) const
{
    switch (role) {
    case Role::LayerId: return layerId;
    case Role::LayerNumber: return layerNumber;
    case Role::ImageName: return imageName;
    case Role::IsSelected: return isSelected;
    case Role::IsFavorite: return isFavorite;
    case Role::IsInProgress: return isInProgress;
    case Role::IsCached: return isCached;
    case Role::RingColor: return ringColor;
    case Role::IsBlinking: return isBlinking;
    case Role::CanAdd: return canAdd;
    case Role::CanRemove: return canRemove;
    }
    return {};
}

} // namespace sv
