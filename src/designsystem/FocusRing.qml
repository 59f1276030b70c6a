import QtQuick
import Sonvale.DesignSystem

// The ring around a control that holds keyboard focus after Tab. Over a picture that may be light or
// dark (the player's sky), `contrast` edges the ring with a dark line outside and a light one inside,
// so it shows on either.
Rectangle {
    id: ring
    property real cornerRadius: Radii.control
    property bool contrast: false

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: ColorTokens.focusRing

    Rectangle {
        visible: ring.contrast
        anchors.fill: parent
        anchors.margins: -1
        radius: ring.radius + 1
        color: "transparent"
        border.width: 1
        border.color: ColorTokens.scrim
    }
    Rectangle {
        visible: ring.contrast
        anchors.fill: parent
        anchors.margins: 2
        radius: Math.max(0, ring.radius - 2)
        color: "transparent"
        border.width: 1
        border.color: ColorTokens.whiteStrong
    }
}
