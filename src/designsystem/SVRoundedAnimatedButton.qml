import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A 50-point icon button whose icon turns while `isAnimating`: when the flag becomes true the icon
// makes one clockwise turn every 5 s, 30 turns in all, then stands upright; when it becomes false the
// icon snaps upright at once. A button that appears with the flag already true does not turn until
// the flag goes false and true again.
T.AbstractButton {
    id: control

    property bool isAnimating: false
    // The symbol drawn as the icon, in one colour.
    property string symbol: "refreshingIcon"
    property real buttonRotation: 0

    signal triggered()

    implicitWidth: 50
    implicitHeight: 50
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    onClicked: if (enabled) triggered()

    // Only changes after the button appeared count.
    property bool appeared: false
    Component.onCompleted: appeared = true

    onIsAnimatingChanged: {
        if (!appeared)
            return;
        if (isAnimating) {
            spin.restart();
        } else {
            spin.stop();
            buttonRotation = 0;
        }
    }

    NumberAnimation {
        id: spin
        target: control
        property: "buttonRotation"
        from: 0
        to: 360
        duration: 5000
        loops: 30
    }

    contentItem: Item {}
    background: Item {
        SVIcon {
            objectName: "icon"
            anchors.centerIn: parent
            name: control.symbol
            size: 50
            color: ColorTokens.whiteStrong
            rotation: control.isAnimating ? control.buttonRotation : 0
            opacity: control.pressed ? 0.6 : 1
        }
        FocusRing {
            visible: control.visualFocus
            cornerRadius: 25
            contrast: true
        }
    }
}
