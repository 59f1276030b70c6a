import QtQuick
import QtQuick.Shapes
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
        spacing: 16

        SVText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            face: FontFace.Regular; size: 20
            // The empty key keeps its line.
            text: Strings.localized("") || " "
        }

        Column {
            x: 40
            width: parent.width - 80
            spacing: 30
            bottomPadding: 40
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                face: FontFace.Regular; size: 20
                text: Strings.localized("A change in your audio device has been detected")
            }
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                face: FontFace.Regular; size: 20
                text: Strings.localized("Click here to continue")
            }
        }

        // The onboarding wizard's primary button: the title in the warm gradient inside a thin warm
        // outline, 29 points high and at least 85 wide.
        Item {
            id: play
            objectName: "failurePlayButton"
            anchors.horizontalCenter: parent.horizontalCenter
            readonly property string title: "       " + Strings.localized("Play") + "      "
            width: Math.max(85, Math.ceil(titleMetrics.advanceWidth) + 2)
            height: 29
            Accessible.role: Accessible.Button
            Accessible.name: Strings.localized("Play")

            TextMetrics {
                id: titleMetrics
                font: FontTokens.font(FontFace.Regular, 16)
                text: play.title
            }

            RoundedBorderModifierGradient {
                anchors.fill: parent
                cornerRadius: 5
                lineWidth: 1
                strokeColor: ColorTokens.warmGradient

                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeWidth: -1
                        fillGradient: LinearGradient {
                            x1: (play.width - titleMetrics.advanceWidth) / 2
                            x2: x1 + titleMetrics.advanceWidth
                            y1: 0; y2: 0
                            GradientStop { position: 0; color: ColorTokens.warmGradient[0] }
                            GradientStop { position: 1; color: ColorTokens.warmGradient[1] }
                        }
                        PathText {
                            x: (play.width - titleMetrics.advanceWidth) / 2
                            y: (play.height - titleMetrics.height) / 2
                            font: titleMetrics.font
                            text: play.title
                        }
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: notice.action()
            }
        }
    }

    SVCircleWave {
        objectName: "failureWave"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        height: 50
        width: 50
        opacity: notice.isLoading ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: Motion.controlChange; easing.type: Motion.easeOut } }
    }
}
