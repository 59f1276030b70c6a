pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The grid of the selected category's layers: two columns of 220 points or three of 140. Each tile
// shows the layer's picture, a ring and the wave mark while it plays, the fetch pulse while its files
// come, the detail button, a heart, the add or remove button under the pointer and the download
// badge while its sound is not here.
Grid {
    id: grid
    required property PlayerLayerViewModel vm
    property int colomnCount: 3
    readonly property real tileSize: colomnCount === 2 ? 220 : 140
    property bool animating: true

    columns: colomnCount === 2 ? 2 : 3
    spacing: Spacing.standard

    // The tile that carries `layerId`, or null.
    function tileOf(layerId) {
        for (let i = 0; i < tiles.count; ++i) {
            const tile = tiles.itemAt(i)
            if (tile && tile.layerId === layerId)
                return tile
        }
        return null
    }

    Repeater {
        id: tiles
        model: grid.vm.tiles
        delegate: Item {
            id: tile
            required property double layerId
            required property int layerNumber
            required property string imageName
            required property bool isSelected
            required property bool isFavorite
            required property bool isInProgress
            required property bool isCached
            required property color ringColor
            required property bool isBlinking
            required property bool canAdd
            required property bool canRemove
            readonly property bool hovered: hover.hovered || tileButton.activeFocus || detailButton.activeFocus
                                            || favouriteButton.activeFocus || addButton.activeFocus || removeButton.activeFocus
            objectName: "tile" + layerId
            width: grid.tileSize
            height: grid.tileSize

            HoverHandler { id: hover }

            // The tile itself: a click or Return hands the layer to the panel.
            PanelButton {
                id: tileButton
                anchors.fill: parent
                cornerRadius: Radii.medium
                text: Strings.localized("layers:track:name:" + tile.layerId)
                onClicked: grid.vm.tileTapped(tile.layerId)
                PlayerLayerCell {
                    anchors.fill: parent
                    imageName: tile.imageName
                }
            }
            Rectangle {
                objectName: "ring"
                anchors.fill: parent
                radius: Radii.medium
                color: "transparent"
                border.width: 4
                border.color: tile.ringColor
            }
            SVCircleWave {
                anchors.centerIn: parent
                width: Sizes.thumbnail; height: Sizes.thumbnail
                visible: tile.isInProgress
                running: visible && grid.animating
            }
            SVIcon {
                objectName: "wavesIcon"
                anchors.centerIn: parent
                name: "wavesIcon"
                size: 48
                opacity: tile.isSelected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: Motion.controlChange } }
            }
            PanelButton {
                id: detailButton
                objectName: "detailButton"
                anchors { top: parent.top; right: parent.right; topMargin: Spacing.xs; rightMargin: 7 }
                width: Sizes.boxL; height: Sizes.boxL
                text: Strings.localized("panels:layers:info")
                z: 2
                onClicked: { if (!grid.vm.busy) Haptics.perform(); grid.vm.detailTapped(tile.layerId) }
                SVIcon { anchors.centerIn: parent; name: "info.circle.fill"; size: Sizes.iconM; color: ColorTokens.accentColor }
            }
            Row {
                anchors { right: parent.right; bottom: parent.bottom }
                spacing: 0
                z: 2
                PanelButton {
                    id: addButton
                    objectName: "addButton"
                    width: Sizes.layerThumb; height: Sizes.layerThumb
                    visible: tile.hovered && tile.canAdd
                    text: Strings.localized("panels:layers:add")
                    onClicked: { Haptics.perform(); grid.vm.addTapped(tile.layerId) }
                    // A dark disc under the outline, so it holds on a light picture.
                    Rectangle { anchors.centerIn: parent; width: Sizes.boxL; height: Sizes.boxL; radius: Radii.large; color: ColorTokens.scrim }
                    SVIcon { anchors.centerIn: parent; name: "plus.circle"; size: Sizes.iconM; color: ColorTokens.accentColor }
                }
                PanelButton {
                    id: removeButton
                    objectName: "removeButton"
                    width: Sizes.layerThumb; height: Sizes.layerThumb
                    visible: tile.hovered && tile.canRemove
                    text: Strings.localized("panels:layers:remove")
                    onClicked: { if (!grid.vm.busy) Haptics.perform(); grid.vm.removeTapped(tile.layerId) }
                    Rectangle { anchors.centerIn: parent; width: Sizes.boxL; height: Sizes.boxL; radius: Radii.large; color: ColorTokens.scrim }
                    SVIcon { anchors.centerIn: parent; name: "minus.circle"; size: Sizes.iconM; color: ColorTokens.systemRed }
                }
                PanelButton {
                    id: favouriteButton
                    objectName: "favoriteButton"
                    width: 35; height: Sizes.layerThumb
                    text: Strings.localized("panels:layers:favorite")
                    Accessible.checkable: true
                    Accessible.checked: tile.isFavorite
                    onClicked: { if (!grid.vm.busy) Haptics.perform(); grid.vm.favoriteTapped(tile.layerId) }
                    SVIcon { anchors.centerIn: parent; name: tile.isFavorite ? "heart.fill" : "heart"; size: Sizes.iconRegular }
                }
            }
            // The download badge: its sound is not here yet; it pulses from its click until the fetch begins.
            Item {
                objectName: "downloadBadge"
                anchors.centerIn: parent
                width: Sizes.control; height: 56
                visible: !tile.isCached
                SVIcon {
                    id: badge
                    anchors.centerIn: parent
                    name: "downloadIcon"
                    size: 46
                    color: ColorTokens.whiteStrong
                    SequentialAnimation on opacity {
                        running: tile.isBlinking && grid.animating
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) badge.opacity = 1
                        NumberAnimation { to: 0; duration: 500; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutQuad }
                    }
                }
                TapHandler { onTapped: grid.vm.badgeTapped(tile.layerId) }
                PointingHandOnHover {}
            }
        }
    }
}
