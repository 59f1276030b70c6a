import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A round check box followed by a line of text, the whole of it one button. A click, or Space while
// it has keyboard focus, flips `checked`; Return is left to the form around it (its submit). The text
// is shown as passed.
T.AbstractButton {
    id: control

    checkable: true
    spacing: Spacing.standard
    padding: 0
    focusPolicy: Qt.StrongFocus
    // The focused box keeps Space from the window's shortcuts (play/stop).
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.modifiers === Qt.NoModifier && event.key === Qt.Key_Space
    }
    opacity: enabled ? 1 : 0.5
    implicitWidth: contentItem.implicitWidth
    implicitHeight: Math.max(20, contentItem.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text

    contentItem: Row {
        spacing: control.spacing

        Item {
            width: Sizes.boxM
            height: Sizes.boxM
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                radius: Radii.control
                color: ColorTokens.checkboxFill
                border.width: 2
                border.color: ColorTokens.inputBorder
                opacity: control.checked ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            SVGradientRect {
                anchors.fill: parent
                radius: Radii.control
                colors: ColorTokens.warmGradient
                opacity: control.checked ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }

                SVIcon {
                    anchors.centerIn: parent
                    name: "checkmark"
                    size: Sizes.iconXS
                    color: ColorTokens.black
                }
            }
            FocusRing {
                visible: control.visualFocus
            }
        }

        SVText {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            face: FontFace.Medium
            size: FontSizes.subheadline
        }
    }
}
