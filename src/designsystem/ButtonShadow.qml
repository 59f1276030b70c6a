import QtQuick
import Sonvale.DesignSystem

// The soft shadow under the standard buttons: black at 0.2, one point down, one point of blur.
Item {
    property real cornerRadius: Radii.control

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1.5
        anchors.leftMargin: -0.5
        anchors.rightMargin: -0.5
        radius: parent.cornerRadius + 0.5
        color: ColorTokens.buttonShadowBlur
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: parent.cornerRadius
        color: ColorTokens.buttonShadow
    }
}
