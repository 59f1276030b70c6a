import QtQuick
import Sonvale.DesignSystem

// The one-line text field of the forms: a dark field 55 points high whose border turns into the accent
// gradient while it has keyboard focus, a placeholder, a clear button, for passwords an eye button
// that shows or masks the text, and the caller's message in red under it. Typing keeps a binding on
// `text`; follow edits through `textEdited`.
FocusScope {
    id: root

    property string placeholder
    property alias text: field.text
    property string message
    property bool isPassword: false

    // Own look: masked entry, and whether the clear button shows.
    property bool hidePassword: isPassword
    property bool showDelete: false

    readonly property bool inFocus: field.activeFocus
    // Lint: Qt.application has layoutDirection at run time; Qt 6.4's qmllint does not know it.
    readonly property bool rightToLeft: LayoutMirroring.enabled || Qt.application.layoutDirection === Qt.RightToLeft // qmllint disable type
    readonly property real trailingPadding: showDelete && isPassword ? 80 : (showDelete || isPassword ? 45 : 16)
    readonly property alias field: field

    signal textEdited()

    implicitWidth: Sizes.controlWidth
    implicitHeight: 55 + 20
    activeFocusOnTab: true

    Accessible.role: Accessible.EditableText
    Accessible.name: placeholder
    Accessible.passwordEdit: isPassword && hidePassword

    function focusField() {
        field.forceActiveFocus();
    }

    Item {
        id: frame
        width: parent.width
        height: Sizes.field

        // The border: one point of it shows outside the fill.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -1
            radius: Radii.control + 1
            color: ColorTokens.inputBorder
        }
        SVGradientRect {
            anchors.fill: parent
            anchors.margins: -1
            radius: Radii.control + 1
            colors: ColorTokens.primaryGradient
            opacity: root.inFocus ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
        }
        Rectangle {
            anchors.fill: parent
            radius: Radii.control
            color: root.enabled ? ColorTokens.inputBackground : ColorTokens.inputDisabledBackground
            Behavior on color { ColorAnimation { duration: Motion.controlChange; easing.type: Motion.easeInOut } }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: root.focusField()
        }

        SVText {
            x: 16
            width: parent.width - 32
            anchors.verticalCenter: parent.verticalCenter
            text: root.placeholder
            color: ColorTokens.placeholder
            elide: Text.ElideRight
            opacity: field.text.length === 0 ? 1 : 0
        }

        TextInput {
            id: field
            x: 16
            width: Math.max(0, parent.width - 16 - root.trailingPadding)
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            clip: true
            font: FontTokens.font(FontFace.Regular, FontSizes.body)
            color: root.enabled ? ColorTokens.white : ColorTokens.lightGray
            selectionColor: ColorTokens.textSelection
            selectedTextColor: ColorTokens.white
            selectByMouse: true
            echoMode: root.hidePassword ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            Accessible.ignored: true

            onActiveFocusChanged: root.showDelete = activeFocus && text.length > 0
            onTextChanged: root.showDelete = false
            onTextEdited: root.textEdited()
        }

        InputIconButton {
            id: eyeButton
            objectName: "eyeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isPassword
            // Tab reaches it after the field; Space or Return there shows or masks the text and
            // leaves the focus on it.
            focusable: true
            // Coming back into the control later (Tab, a click, focusField) lands in the text.
            onActiveFocusChanged: if (!activeFocus) field.focus = true
            symbol: root.hidePassword ? "eye" : "eye.slash"
            Accessible.name: Strings.localized(root.hidePassword ? "a11y:input:show_password" : "a11y:input:hide_password")
            onActivated: {
                root.hidePassword = !root.hidePassword;
                if (!eyeButton.activeFocus) {
                    root.focusField();
                    // The focus moved into the field now shown.
                    root.showDelete = field.text.length > 0;
                }
            }
        }

        InputIconButton {
            id: clearButton
            anchors.right: root.isPassword ? eyeButton.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showDelete
            symbol: root.rightToLeft ? "delete.right" : "delete.left"
            Accessible.name: Strings.localized("a11y:input:clear")
            onActivated: {
                field.clear();
                root.textEdited();
            }
        }
    }

    Item {
        width: parent.width
        height: Sizes.boxM
        anchors.top: frame.bottom

        SVText {
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            visible: root.message !== ""
            text: root.message
            face: FontFace.Medium
            size: FontSizes.subheadline
            color: ColorTokens.systemRed
            elide: Text.ElideRight
        }
    }
}
