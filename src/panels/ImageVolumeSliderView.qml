import QtQuick
import Sonvale.DesignSystem

// One selected layer in the layer panel: the remove button while the pointer is over the row and
// removal is allowed, the layer's picture (a click focuses the layer), and its volume between a quiet
// and a loud speaker.
Item {
    id: row
    property real boundVolume: 0
    property color foregroundColor: ColorTokens.white
    property bool isDisabled: false
    property string imageName
    property bool canRemove: false
    property string layerName
    readonly property bool isHovered: hover.hovered || removeButton.activeFocus || slider.activeFocus || image.activeFocus
    signal tapped()
    signal tapRemove()
    signal volumeMoved(real volume)

    implicitWidth: Sizes.artwork
    implicitHeight: Sizes.thumbnail

    HoverHandler { id: hover }

    Row {
        id: content
        anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section; verticalCenter: parent.verticalCenter }
        spacing: Spacing.standard

        PanelButton {
            id: removeButton
            objectName: "rowRemoveButton"
            width: Sizes.layerThumb; height: Sizes.layerThumb
            anchors.verticalCenter: parent.verticalCenter
            visible: row.isHovered && row.canRemove
            text: Strings.localized("panels:layers:remove")
            onClicked: { Haptics.perform(); row.tapRemove() }
            SVIcon { anchors.centerIn: parent; name: "minus.circle"; size: Sizes.iconM; color: ColorTokens.systemRed }
        }
        PanelButton {
            id: image
            objectName: "rowImage"
            width: Sizes.thumbnail; height: Sizes.thumbnail
            cornerRadius: Radii.hairline
            text: row.layerName
            onClicked: row.tapped()
            PlayerLayerCell {
                x: 5; y: 5
                width: Sizes.control; height: Sizes.control
                imageName: row.imageName
                sourceSize.width: Sizes.band
                sourceSize.height: Sizes.band
            }
        }
        SVIcon { anchors.verticalCenter: parent.verticalCenter; name: "speaker.wave.1.fill"; size: Sizes.iconS }
        PanelSlider {
            id: slider
            objectName: "rowSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - x - loud.width - content.spacing
            shownVolume: row.boundVolume
            name: Strings.localized("sub_menu:layers:volume") + " " + row.layerName
            background: Qt.rgba(ColorTokens.lightGray.r, ColorTokens.lightGray.g, ColorTokens.lightGray.b, 0.5)
            foreground: row.foregroundColor
            enabled: !row.isDisabled
            onVolumeMoved: (volume) => row.volumeMoved(volume)
        }
        SVIcon { id: loud; anchors.verticalCenter: parent.verticalCenter; name: "speaker.wave.3.fill"; size: Sizes.iconS }
    }
}
