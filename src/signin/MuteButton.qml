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
    implicitWidth: Sizes.boxXXL
    implicitHeight: Sizes.boxXXL
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Strings.localized(MusicManager.isPausedIndicator ? "a11y:music:play" : "a11y:music:pause")
    Accessible.focusable: true
    Accessible.onPressAction: root.model.toggleMusicPlayback()

    // Space and Return press the focused button; the window's Space shortcut does not see them.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.modifiers === Qt.NoModifier
                && (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    }
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            root.model.toggleMusicPlayback()
            event.accepted = true
        }
    }

    onPausedChanged: bounce.restart()

    SVIcon {
        id: icon
        anchors.centerIn: parent
        name: MusicManager.isPausedIndicator ? "speaker.slash.fill" : "speaker.3.fill"
        size: Sizes.iconCompact
        color: ColorTokens.white
    }

    NumberAnimation {
        id: bounce
        target: icon; property: "scale"; from: 0.7; to: 1; duration: Motion.controlChange; easing.type: Motion.spring
    }

    FocusRing {
        visible: root.activeFocus
        cornerRadius: Radii.xl
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        cursorShape: Qt.PointingHandCursor
        onClicked: root.model.toggleMusicPlayback()
    }
}
