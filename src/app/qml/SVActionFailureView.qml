import QtQuick
import Sonvale.DesignSystem

// The full-window notice shown while the desktop's media keys interrupted playback: the audio device
// changed, and one control resumes the sound.
Item {
    id: notice

    property bool isLoading: false
    signal action()

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.background
    }

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: Spacing.xl

        SVText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            face: FontFace.Regular; size: FontSizes.title3
            // The empty key keeps its line.
            text: Strings.localized("") || " "
        }

        Column {
            x: 40
            width: parent.width - 80
            spacing: Spacing.xxxlPlus
            bottomPadding: Spacing.hugePlus
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                face: FontFace.Regular; size: FontSizes.title3
                text: Strings.localized("A change in your audio device has been detected")
            }
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                face: FontFace.Regular; size: FontSizes.title3
                text: Strings.localized("Click here to continue")
            }
        }

        // The wizard's primary button.
        SVOutlinedActionButton {
            objectName: "failurePlayButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Strings.localized("Play")
            onTriggered: notice.action()
        }
    }

    SVCircleWave {
        objectName: "failureWave"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Spacing.xxxlPlus
        height: Sizes.control
        width: Sizes.control
        opacity: notice.isLoading ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }
}
