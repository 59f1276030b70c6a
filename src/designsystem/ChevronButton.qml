import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A borderless chevron in a 50 x 20 frame, for the time picker.
T.AbstractButton {
    id: control

    property string symbol: "chevron.up"
    property color color: ColorTokens.white

    implicitWidth: Sizes.control
    implicitHeight: Sizes.boxM
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    contentItem: Item {}
    background: Item {
        SVIcon {
            anchors.centerIn: parent
            name: control.symbol
            size: Sizes.iconRegular
            color: control.color
            opacity: control.pressed ? 0.5 : (control.hovered ? 1 : 0.85)
        }
        FocusRing {
            visible: control.visualFocus
            cornerRadius: Radii.small
        }
    }
}
