#pragma once

#include "playback/RowListModel.h"

#include <QColor>
#include <QString>

namespace sv {

// The rows of the panels' lists, each read by QML under the role names given.

// A selected layer with the volume its slider shows (the layer panel's list and the mixer's).
struct LayerVolumeRow {
    enum class Role { LayerId = Qt::UserRole + 1, ImageName, Color, IsDisabled, Volume };
    static constexpr RoleName<Role> roles[] = {{Role::LayerId, "layerId"},
                                               {Role::ImageName, "imageName"},
                                               {Role::Color, "color"},
                                               {Role::IsDisabled, "isDisabled"},
                                               {Role::Volume, "volume"}};

    qint64 layerId = 0;
    QString imageName; // "<id>_1200"
    QColor color;
    bool isDisabled = false; // no image address: its slider does not move
    double volume = 0;

    qint64 key() const { return layerId; }
    QVariant value(Role role) const;
    friend bool operator==(const LayerVolumeRow &, const LayerVolumeRow &) = default;
};

// A tile of the layer grid.
struct LayerTileRow {
    enum class Role {
        LayerId = Qt::UserRole + 1, LayerNumber, ImageName, IsSelected, IsFavorite, IsInProgress, IsCached,
        RingColor, IsBlinking, CanAdd, CanRemove
    };
    static constexpr RoleName<Role> roles[] = {
        {Role::LayerId, "layerId"},           {Role::LayerNumber, "layerNumber"}, {Role::ImageName, "imageName"},
        {Role::IsSelected, "isSelected"},     {Role::IsFavorite, "isFavorite"},   {Role::IsInProgress, "isInProgress"},
        {Role::IsCached, "isCached"},         {Role::RingColor, "ringColor"},     {Role::IsBlinking, "isBlinking"},
        {Role::CanAdd, "canAdd"},             {Role::CanRemove, "canRemove"}};

    qint64 layerId = 0;
    qint64 layerNumber = 0;
    QString imageName; // "<id>_1200"
    bool isSelected = false;
    bool isFavorite = false;
    bool isInProgress = false; // its files are being fetched
    bool isCached = false;     // its sound is here
    QColor ringColor;
    bool isBlinking = false; // its download badge pulses
    bool canAdd = false;     // the buttons under the pointer
    bool canRemove = false;

    qint64 key() const { return layerId; }
    QVariant value(Role role) const;
    friend bool operator==(const LayerTileRow &, const LayerTileRow &) = default;
};

} // namespace sv
