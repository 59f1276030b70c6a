import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// The secondary button: a full-width title without fill, placed under a primary button as its cancel
// action; grey while disabled.
T.AbstractButton {
    id: control

    property real cornerRadius: Radii.control

    signal triggered()

    implicitWidth: Sizes.controlWidth
    implicitHeight: 18 + label.implicitHeight + 18
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    onClicked: if (enabled) triggered()

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: control.cornerRadius
            color: ColorTokens.white
            opacity: control.pressed ? 0.08 : (control.hovered ? 0.04 : 0)
        }
        FocusRing {
            visible: control.visualFocus
            cornerRadius: control.cornerRadius
        }
    }

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    contentItem: SVText { // qmllint disable deferred-property-id
        id: label
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: control.enabled ? ColorTokens.white : ColorTokens.secondaryText
    }
}
