import QtQuick
import Sonvale.DesignSystem

// A borderless symbol button of the text field: 20 points of symbol in a 35 x 50 area at the
// trailing end; it does not take the keyboard focus from the field.
Item {
    id: root

    property string symbol
    signal activated()

    width: 35
    height: 50
    Accessible.role: Accessible.Button
    Accessible.onPressAction: root.activated()

    SVIcon {
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol
        size: 20
        color: ColorTokens.placeholder
        opacity: area.pressed ? 0.6 : 1
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.activated()
    }
}
