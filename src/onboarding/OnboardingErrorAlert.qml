import QtQuick
import Sonvale.DesignSystem

// The alert of a failed save: "oops:title" over the message, one OK button that dismisses it.
Item {
    id: root

    property string message
    signal dismissed()

    readonly property alias okButton: okButton

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.scrim
        MouseArea { anchors.fill: parent }
    }
    Rectangle {
        id: card
        objectName: "errorAlert"
        anchors.centerIn: parent
        width: Sizes.controlWidth
        height: content.implicitHeight + 48
        radius: Radii.control
        color: ColorTokens.background
        border.width: 1
        border.color: ColorTokens.cardOutline
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Strings.localized("oops:title")
        Accessible.description: root.message

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: Spacing.xl
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Strings.localized("oops:title")
                face: FontFace.SemiBold
                size: FontSizes.title3
                color: ColorTokens.white
            }
            SVText {
                objectName: "errorMessage"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.message
                face: FontFace.Regular
                size: FontSizes.body
                color: ColorTokens.white
            }
            OnboardingMainActionView {
                id: okButton
                objectName: "errorOkButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: Strings.localized("OK")
                onAction: root.dismissed()
            }
        }
    }
}
