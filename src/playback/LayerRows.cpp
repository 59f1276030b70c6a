/*
 * Gives out one field of a list row by role: each value() maps the roles of its own row type to
 * the matching members, so a new role needs a case here too.
 */
#include "playback/LayerRows.h"

namespace sv {

QVariant LayerCategoryRow::value(Role role) const
{
    switch (role) {
    case Role::CategoryId: return categoryId;
    case Role::Color: return color;
    case Role::IsSelected: return isSelected;
    }
    // Reached only by a number cast to Role that names no enumerator; the invalid QVariant reads
    // as undefined in QML.
    return {};
}

QVariant CategoryLayerRow::value(Role role) const
{
    switch (role) {
    case Role::LayerId: return layerId;
    case Role::LayerNumber: return layerNumber;
    case Role::CategoryId: return categoryId;
    case Role::Tags: return tags;
    case Role::ImageName: return imageName;
    case Role::IsSelected: return isSelected;
    case Role::IsFavorite: return isFavorite;
    case Role::IsInProgress: return isInProgress;
    }
    return {};
}

QVariant SelectedLayerRow::value(Role role) const
{
    switch (role) {
    case Role::LayerId: return layerId;
    case Role::ImageURL: return imageURL;
    case Role::Color: return color;
    case Role::ImageName: return imageName;
    }
    return {};
}

} // namespace sv
