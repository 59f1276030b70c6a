import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem

// The end of a signed-out flow: the success illustration, one message and the way back to sign-in.
Rectangle {
    id: screen
    objectName: "successScreen"

    property var route: ({})
    property string message

    color: ColorTokens.accountBackground

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible
        onActivated: goBack.trigger()
    }

    ColumnLayout {
        anchors { fill: parent; leftMargin: Spacing.screenMargin; rightMargin: Spacing.screenMargin; bottomMargin: Spacing.screenMargin }

        Item { Layout.fillHeight: true }
        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Sizes.illustration
            Layout.preferredHeight: Sizes.illustration
            source: Assets.image("illustrationSuccessCheck")
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Item { Layout.preferredHeight: Spacing.section }
        SVText {
            objectName: "message"
            Layout.fillWidth: true
            text: screen.message
            face: FontFace.Medium
            size: FontSizes.largeTitle
            color: ColorTokens.white
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { Layout.fillHeight: true }
        SVGradientButton {
            id: goBack
            objectName: "goBackButton"
            Layout.fillWidth: true
            text: Strings.localized("public:confirm_email:go_back")
            // Back to the sign-in screen: the router cuts the stack back to it, or puts it where the
            // account creation stood.
            onTriggered: Router.backToLogin()
        }
    }
}
