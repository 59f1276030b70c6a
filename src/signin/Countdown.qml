import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// Until a new code may be asked for: "Send a new code" and the time left (01:00, 00:59, ...); at 0 the
// button that asks for one instead.
Item {
    id: root

    property int time: 60
    property bool buttonEnabled: true
    property bool buttonLoading: false
    signal resend()

    Layout.fillWidth: true
    implicitHeight: root.time > 0 ? row.implicitHeight + 24 : button.implicitHeight

    Row {
        id: row
        objectName: "countdownRow"
        anchors.centerIn: parent
        visible: root.time > 0
        spacing: Spacing.small
        SVText {
            text: Strings.localized("public:confirm_email:resend")
            face: FontFace.Regular
            size: FontSizes.body
            color: ColorTokens.secondaryText
        }
        SVText {
            objectName: "countdownTime"
            width: Sizes.control
            text: Strings.durationText(root.time)
            face: FontFace.Regular
            size: FontSizes.body
            color: ColorTokens.white
        }
    }

    SVGradientButton {
        id: button
        objectName: "resendButton"
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        visible: root.time === 0
        text: Strings.localized("public:confirm_email:resend")
        enabled: root.buttonEnabled
        isLoading: root.buttonLoading
        onTriggered: root.resend()
    }
}
