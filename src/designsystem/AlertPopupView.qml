import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// A confirm-or-cancel popup on the dark background: the title and message as passed, a primary
// confirm button that also answers Return, and a cancel button under it. The caller places and sizes
// it and closes it in its handlers.
Rectangle {
    id: root

    property string title
    property string text

    signal confirmed()
    signal close()

    implicitWidth: Sizes.popupWidth
    implicitHeight: Sizes.card
    color: ColorTokens.background
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title !== "" ? title : text

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Spacing.popupPadding
        spacing: Spacing.standard

        Item { Layout.fillHeight: true }

        SVText {
            objectName: "title"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.title
            face: FontFace.SemiBold
            size: FontSizes.title3
            visible: root.title !== ""
        }

        SVText {
            objectName: "message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.text
            color: ColorTokens.secondaryText
            visible: root.text !== ""
        }

        Item { Layout.preferredHeight: Spacing.hugePlus }

        SVGradientButton {
            id: confirmButton
            objectName: "confirm"
            Layout.fillWidth: true
            text: Strings.localized("refresh_modal:confirm")
            onTriggered: root.confirmed()
        }

        SVFlatButton {
            objectName: "cancel"
            Layout.fillWidth: true
            cornerRadius: Radii.control
            text: Strings.localized("refresh_modal:cancel")
            onTriggered: root.close()
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.enabled && confirmButton.enabled
        onActivated: confirmButton.trigger()
    }
}
