import QtQuick
import Sonvale.DesignSystem

// One round pulse tile: a filled circle with its title in the middle.
PanelButton {
    id: item
    property color color: ColorTokens.coral
    property string title
    property real fontSize: FontSizes.footnote
    property real itemSize: 44

    implicitWidth: itemSize
    implicitHeight: itemSize
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: item.color
        Behavior on color { ColorAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }
    SVText {
        anchors.centerIn: parent
        text: item.title
        face: FontFace.Regular
        size: item.fontSize
        color: ColorTokens.white
    }
}
