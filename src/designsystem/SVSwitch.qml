import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// An on/off switch: a rounded track 50 x 30 in the on or off style (a colour or gradient token) with a
// round knob that slides 10 points either side of the centre on a short spring without overshoot. A
// click anywhere on the track flips it; the label is not drawn.
T.AbstractButton {
    id: control

    property var gradientStyleOn: ColorTokens.warmGradient
    property var gradientStyleOff: [ColorTokens.switchOff]

    checkable: true
    implicitWidth: Sizes.control
    implicitHeight: Sizes.boxXXL
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    contentItem: Item {}

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    background: Item { // qmllint disable deferred-property-id
        implicitWidth: Sizes.control
        implicitHeight: Sizes.boxXXL

        SVGradientRect {
            anchors.fill: parent
            radius: Radii.xl
            colors: control.gradientStyleOff
        }
        SVGradientRect {
            anchors.fill: parent
            radius: Radii.xl
            colors: control.gradientStyleOn
            opacity: control.checked ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.spring } }
        }
        Rectangle {
            id: knob
            objectName: "knob"
            width: Sizes.boxXL
            height: Sizes.boxXL
            radius: Sizes.boxXL / 2
            y: 2
            x: (parent.width - width) / 2 + (control.checked ? 10 : -10)
            color: control.checked ? ColorTokens.white : ColorTokens.switchKnobOff
            Behavior on x { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.spring } }
            Behavior on color { ColorAnimation { duration: Motion.controlChange; easing.type: Motion.spring } }
        }
        FocusRing {
            visible: control.visualFocus
            cornerRadius: Radii.xl
        }
    }
}
