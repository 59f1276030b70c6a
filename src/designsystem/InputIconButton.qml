import QtQuick
import Sonvale.DesignSystem

// A borderless symbol button of the text field: 20 points of symbol in a 35 x 50 area at the
// trailing end. By default it does not take the keyboard focus from the field; with `focusable` it is
// a stop of its own after the field, ringed while focused, and Space or Return presses it.
Item {
    id: root

    property string symbol
    property bool focusable: false
    signal activated()

    width: 35
    height: Sizes.control
    activeFocusOnTab: focusable && visible && enabled
    Accessible.role: Accessible.Button
    Accessible.focusable: focusable
    Accessible.onPressAction: root.activated()

    // The focused button keeps its keys from the window's shortcuts (play/stop, a form's submit).
    function isPressKey(key) {
        return key === Qt.Key_Space || key === Qt.Key_Return || key === Qt.Key_Enter
    }
    Keys.onShortcutOverride: (event) => {
        event.accepted = root.focusable && event.modifiers === Qt.NoModifier && root.isPressKey(event.key)
    }
    Keys.onPressed: (event) => {
        if (root.focusable && event.modifiers === Qt.NoModifier && root.isPressKey(event.key)) {
            if (!event.isAutoRepeat)
                root.activated()
            event.accepted = true
        }
    }

    Item {
        x: 0
        width: Sizes.boxM
        height: Sizes.boxM
        anchors.verticalCenter: parent.verticalCenter

        SVIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: Sizes.iconM
            color: ColorTokens.placeholder
            opacity: area.pressed ? 0.6 : 1
        }
        FocusRing {
            visible: root.activeFocus
            cornerRadius: Radii.control
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.activated()
    }
}
