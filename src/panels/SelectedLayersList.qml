pragma ComponentBehavior: Bound

import QtQuick
import Sonvale.DesignSystem
import Sonvale.Panels

// The selected layers of the layer panel, one row each with its picture and volume.
Column {
    id: list
    required property PlayerLayerViewModel vm
    objectName: "selectedLayers"
    spacing: 2
    bottomPadding: Spacing.hairline

    Repeater {
        model: list.vm.selectedLayers
        delegate: ImageVolumeSliderView {
            required property double layerId
            required imageName
            required property color color
            required property bool isDisabled
            required property real volume
            width: list.width
            objectName: "row" + layerId
            boundVolume: volume
            foregroundColor: color
            layerName: Strings.localized("layers:track:name:" + layerId)
            canRemove: list.vm.selectedCount >= 2
            onTapped: list.vm.rowTapped(layerId)
            onTapRemove: list.vm.rowRemoveTapped(layerId)
            onVolumeMoved: (v) => list.vm.setLayerVolume(layerId, v)
        }
    }
}
