import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A full-width outlined button whose label is any item (a logo at every use). The theme says what it
// is placed on: a light surrounding gets a faint white fill, a dark one a near-black fill. Template
// symbols in the label take `foreground`; full-colour images keep their colours.
T.AbstractButton {
    id: control

    property int theme: ButtonTheme.Darkbackground
    default property alias content: label.data

    readonly property color enabledBackground: theme === ButtonTheme.Lightbackground ? ColorTokens.whiteFaint
                                                                                     : ColorTokens.nearBlack
    readonly property color disabledBackground: ColorTokens.buttonDisabledBackground
    readonly property color disabledForeground: ColorTokens.buttonDisabledForeground
    readonly property color foreground: enabled ? ColorTokens.whiteStrong : disabledForeground

    signal triggered()

    implicitWidth: Sizes.controlWidth
    implicitHeight: 18 + Math.max(20, label.childrenRect.height) + 18
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    onClicked: if (enabled) triggered()

    background: Item {
        ButtonShadow { cornerRadius: Radii.control }
        Rectangle {
            anchors.fill: parent
            radius: Radii.control
            color: control.enabled ? control.enabledBackground : control.disabledBackground
        }
        Rectangle {
            anchors.fill: parent
            radius: Radii.control
            color: ColorTokens.white
            opacity: control.pressed ? 0.08 : 0
        }
        // The outline: the clip keeps its inner half.
        Rectangle {
            anchors.fill: parent
            radius: Radii.control
            color: "transparent"
            border.width: 1
            border.color: ColorTokens.buttonOutline
        }
        FocusRing { visible: control.visualFocus }
    }

    // Lint: the control always builds this item, so naming parts of it costs nothing.
    contentItem: Item { // qmllint disable deferred-property-id
        id: label
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
