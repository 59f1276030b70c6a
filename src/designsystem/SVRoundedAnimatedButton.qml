import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A 50-point icon button whose icon turns while `isAnimating`: when the flag becomes true the icon
// makes one clockwise turn every 5 s, 30 turns in all, then stands upright; when it becomes false the
// icon snaps upright at once. A button that appears with the flag already true does not turn until
// the flag goes false and true again. The turn moves a step at a time (Motion.refreshStep), and only
// while `running` (the screen can be seen); `elapsed` counts the time it has run since the flag
// became true, for whatever else keeps time with it.
T.AbstractButton {
    id: control

    property bool isAnimating: false
    // Whether the button can be seen: the steps run only then.
    property bool running: true
    // The symbol drawn as the icon, in one colour.
    property string symbol: "refreshingIcon"
    // How strongly the symbol is drawn (0 to 1). It goes into the symbol's colour, not the item's
    // opacity: the software renderer blends a glyph drawn with an opacity span by span, handing each
    // large glyph to worker threads at every step of the turn, while a translucent colour is copied
    // in one pass.
    property real symbolOpacity: 1
    // Milliseconds of steps since `isAnimating` became true (0 while it is false).
    property int elapsed: 0
    // Whether the icon turns (the flag became true after the button appeared, and the turns are not done).
    property bool turning: false
    readonly property int turnDuration: 5000
    readonly property int turns: 30
    readonly property real buttonRotation: turning ? (elapsed % turnDuration) * 360 / turnDuration : 0

    signal triggered()

    implicitWidth: Sizes.control
    implicitHeight: Sizes.control
    padding: 0
    focusPolicy: Qt.StrongFocus
    // Space presses the focused control; the window's Space shortcut does not see it.
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier
    }
    Accessible.name: text

    onClicked: if (enabled) triggered()

    // Only changes after the button appeared count.
    property bool appeared: false
    Component.onCompleted: appeared = true

    onIsAnimatingChanged: {
        elapsed = 0;
        turning = appeared && isAnimating;
    }

    ClockTimer {
        objectName: "steps"
        interval: Motion.refreshStep
        repeat: true
        running: control.isAnimating && control.running && control.visible
        onTriggered: {
            control.elapsed += interval;
            if (control.elapsed >= control.turns * control.turnDuration)
                control.turning = false;
        }
    }

    contentItem: Item {}
    background: Item {
        SVIcon {
            objectName: "icon"
            anchors.centerIn: parent
            name: control.symbol
            size: Sizes.iconPlayback
            readonly property real strength: control.symbolOpacity * (control.pressed ? 0.6 : 1)
            color: Qt.rgba(ColorTokens.whiteStrong.r, ColorTokens.whiteStrong.g, ColorTokens.whiteStrong.b,
                           ColorTokens.whiteStrong.a * strength)
            rotation: control.isAnimating ? control.buttonRotation : 0
        }
        FocusRing {
            visible: control.visualFocus
            cornerRadius: Radii.xxl
            contrast: true
        }
    }
}
