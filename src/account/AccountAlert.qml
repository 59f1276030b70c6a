import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// A notice over the whole screen with one button: a dimmed backdrop that takes every click, a card
// with the title, the message and the button, which also answers Return. Escape presses the button
// too, unless `escapeDismisses`: then it only closes the notice (`dismissed`). While `shown` it holds
// the keyboard focus and the window's single-key shortcuts do not reach through it; the button reports
// `accepted`.
OverlayScope {
    id: alert

    property string title
    property string text
    property string buttonText: Strings.localized("OK")
    property bool escapeDismisses: false

    signal accepted()
    signal dismissed()

    shown: false
    anchors.fill: parent
    visible: shown
    z: 100
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title

    onEscapePressed: escapeDismisses ? dismissed() : button.trigger()

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.scrim
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
    }

    Rectangle {
        objectName: "alertCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 340)
        height: content.implicitHeight + 2 * Spacing.popupPadding
        radius: Radii.popup
        color: ColorTokens.background
        border.color: ColorTokens.cardOutline
        border.width: 1

        ColumnLayout {
            id: content
            anchors { fill: parent; margins: Spacing.popupPadding }
            spacing: Spacing.mediumPlus

            SVText {
                objectName: "alertTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: alert.title
                face: FontFace.SemiBold
                size: FontSizes.title3
            }
            SVText {
                objectName: "alertMessage"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: alert.text !== ""
                text: alert.text
                color: ColorTokens.secondaryText
                size: FontSizes.callout
            }
            Item { Layout.preferredHeight: Spacing.standard }
            SVGradientButton {
                id: button
                objectName: "alertButton"
                Layout.fillWidth: true
                text: alert.buttonText
                focus: true
                onTriggered: alert.accepted()
                Keys.onReturnPressed: trigger()
                Keys.onEnterPressed: trigger()
            }
        }
    }
}
