import QtQuick
import Sonvale.DesignSystem

// An alert over the whole screen with one button: a dimmed backdrop that takes every click and, in
// its middle, an AlertPopupView sized to its text with the title, the message and the button, which
// also answers Return. Escape presses the button too, unless `escapeDismisses`: then it only closes
// the alert (`dismissed`). While `shown` it holds the keyboard focus and the window's single-key
// shortcuts do not reach through it; the button reports `accepted`.
OverlayScope {
    id: alert

    property string title
    property string text
    property string buttonText: Strings.localized("OK")
    property bool escapeDismisses: false

    // The parts, for callers that name them.
    readonly property alias card: card
    readonly property alias button: card.confirmButton
    readonly property alias message: card.messageLabel

    signal accepted()
    signal dismissed()

    shown: false
    anchors.fill: parent
    visible: shown
    z: 100
    Accessible.role: Accessible.AlertMessage
    Accessible.name: title

    onEscapePressed: escapeDismisses ? dismissed() : card.confirmButton.trigger()
    Keys.onReturnPressed: card.confirmButton.trigger()
    Keys.onEnterPressed: card.confirmButton.trigger()

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.scrim
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
    }

    AlertPopupView {
        id: card
        objectName: "alertCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 340)
        height: implicitHeight
        bottomAligned: false
        radius: Radii.popup
        border.color: ColorTokens.cardOutline
        border.width: 1
        title: alert.title
        text: alert.text
        confirmText: alert.buttonText
        cancelText: ""
        spacing: Spacing.mediumPlus
        buttonGap: Spacing.standard
        messageLabel.size: FontSizes.callout
        titleLabel.objectName: "alertTitle"
        messageLabel.objectName: "alertMessage"
        confirmButton.objectName: "alertButton"
        confirmButton.focus: true
        onConfirmed: alert.accepted()
    }
}
