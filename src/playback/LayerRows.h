#pragma once

#include "playback/RowListModel.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace sv {

// The rows of the layer manager's lists, each read by QML under the role names given.

// A category of the layer panel's row.
struct LayerCategoryRow {
    enum class Role { CategoryId = Qt::UserRole + 1, Color, IsSelected };
    static constexpr RoleName<Role> roles[] = {
        {Role::CategoryId, "categoryId"}, {Role::Color, "color"}, {Role::IsSelected, "isSelected"}};

    QString categoryId;
    QColor color;
    bool isSelected = false; // the selected category

    const QString &key() const { return categoryId; }
    QVariant value(Role role) const;
    friend bool operator==(const LayerCategoryRow &, const LayerCategoryRow &) = default;
};

// A layer of the selected category.
struct CategoryLayerRow {
    enum class Role {
        LayerId = Qt::UserRole + 1, LayerNumber, CategoryId, Tags, ImageName, IsSelected, IsFavorite, IsInProgress
    };
    static constexpr RoleName<Role> roles[] = {
        {Role::LayerId, "layerId"},       {Role::LayerNumber, "layerNumber"}, {Role::CategoryId, "categoryId"},
        {Role::Tags, "tags"},             {Role::ImageName, "imageName"},     {Role::IsSelected, "isSelected"},
        {Role::IsFavorite, "isFavorite"}, {Role::IsInProgress, "isInProgress"}};

    qint64 layerId = 0;
    qint64 layerNumber = 0; // the catalogue's number for the layer
    QString categoryId;
    QStringList tags;
    QString imageName; // "<id>_1200"
    bool isSelected = false;
    bool isFavorite = false;
    bool isInProgress = false; // its files are being fetched

    qint64 key() const { return layerId; }
    QVariant value(Role role) const;
    friend bool operator==(const CategoryLayerRow &, const CategoryLayerRow &) = default;
};

// A selected layer, in the order of the selection.
struct SelectedLayerRow {
    enum class Role { LayerId = Qt::UserRole + 1, ImageURL, Color, ImageName };
    static constexpr RoleName<Role> roles[] = {
        {Role::LayerId, "layerId"}, {Role::ImageURL, "imageURL"}, {Role::Color, "color"}, {Role::ImageName, "imageName"}};

    qint64 layerId = 0;
    QString imageURL;
    QColor color;
    QString imageName; // "<id>_1200"

    qint64 key() const { return layerId; }
    QVariant value(Role role) const;
    friend bool operator==(const SelectedLayerRow &, const SelectedLayerRow &) = default;
};

// A layer id of a set (the ids a cache reset keeps, the ids whose files are being fetched).
struct LayerIdRow {
    enum class Role { LayerId = Qt::UserRole + 1 };
    static constexpr RoleName<Role> roles[] = {{Role::LayerId, "layerId"}};

    qint64 layerId = 0;

    qint64 key() const { return layerId; }
    QVariant value(Role) const { return layerId; }
    friend bool operator==(const LayerIdRow &, const LayerIdRow &) = default;
};

} // namespace sv
