import QtQuick
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.SignIn

// The speaker button at the top right of the signed-out screens: its icon follows the players' paused
// indicator, and a press plays paused music or fades playing music out (the view model decides).
Item {
    id: root

    property SignedOutViewModel model
    readonly property bool paused: MusicManager.isPaused

    objectName: "muteButton"
    implicitWidth: 30
    implicitHeight: 30
    Accessible.role: Accessible.Button
    Accessible.name: MusicManager.isPausedIndicator ? "Play music" : "Pause music"

    onPausedChanged: bounce.restart()

    SVIcon {
        id: icon
        anchors.centerIn: parent
        name: MusicManager.isPausedIndicator ? "speaker.slash.fill" : "speaker.3.fill"
        size: 18
        color: ColorTokens.white
    }

    NumberAnimation {
        id: bounce
        target: icon; property: "scale"; from: 0.7; to: 1; duration: Motion.controlChange; easing.type: Motion.spring
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        cursorShape: Qt.PointingHandCursor
        onClicked: root.model.toggleMusicPlayback()
    }
}
