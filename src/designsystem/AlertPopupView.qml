import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// A confirm-or-cancel popup on the dark background: the title and message as passed, a primary
// confirm button that also answers Return, and a cancel button under it. The caller places and sizes
// it and closes it in its handlers. A notice with one button sets `cancelText` to "" (AlertOverlay).
Rectangle {
    id: root

    property string title
    property string text
    // The buttons' titles, already looked up; an empty `cancelText` leaves the cancel button out.
    property string confirmText: Strings.localized("refresh_modal:confirm")
    property string cancelText: Strings.localized("refresh_modal:cancel")
    // The gap between the lines, and the space above the buttons.
    property real spacing: Spacing.standard
    property real buttonGap: Spacing.hugePlus
    // The content sits at the bottom of whatever height the caller gives; a caller that sizes the
    // popup to its content (its implicit height) turns this off.
    property bool bottomAligned: true

    readonly property alias titleLabel: titleLabel
    readonly property alias messageLabel: messageLabel
    readonly property alias confirmButton: confirmButton

    signal confirmed()
    signal close()

    implicitWidth: Sizes.popupWidth
    implicitHeight: bottomAligned ? Sizes.card : column.implicitHeight + 2 * Spacing.popupPadding
    color: ColorTokens.background
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title !== "" ? title : text

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Spacing.popupPadding
        spacing: root.spacing

        Item { Layout.fillHeight: true; visible: root.bottomAligned }

        SVText {
            id: titleLabel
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
            id: messageLabel
            objectName: "message"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.text
            color: ColorTokens.secondaryText
            visible: root.text !== ""
        }

        Item { Layout.preferredHeight: root.buttonGap }

        SVGradientButton {
            id: confirmButton
            objectName: "confirm"
            Layout.fillWidth: true
            text: root.confirmText
            onTriggered: root.confirmed()
        }

        SVFlatButton {
            objectName: "cancel"
            Layout.fillWidth: true
            cornerRadius: Radii.control
            text: root.cancelText
            visible: root.cancelText !== ""
            onTriggered: root.close()
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.visible && root.enabled && confirmButton.enabled
        onActivated: confirmButton.trigger()
    }
}
