import QtQuick
import Sonvale.DesignSystem

// The ring around a control that holds keyboard focus after Tab.
Rectangle {
    property real cornerRadius: Radii.control

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: ColorTokens.focusRing
}
