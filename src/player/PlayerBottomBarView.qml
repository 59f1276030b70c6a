import QtQuick
import Sonvale.DesignSystem
import Sonvale.Player

// The row of the pulse, layers, mixer and timer buttons; dimmed and deaf while the sound is paused or
// crossfading. L, M and T press the layers, mixer and timer buttons.
Item {
    id: root
    required property PlayerViewModel vm
    readonly property bool active: !vm.isPaused && !vm.isCrossfading
    property alias layersButton: layers
    property alias mixerButton: mixer
    property alias timerButton: timer
    // L, M and T press the buttons. Off where the window's menu already binds these keys (they reach
    // the screen as the menu's panel commands then; two bindings of one key would cancel each other).
    property bool keyboardShortcuts: true
    // Off while the screen cannot be seen: the dimming then lands at once, with no steps.
    property bool animating: true

    implicitHeight: Sizes.band
    implicitWidth: row.implicitWidth
    enabled: active
    // The dimming moves over Motion.fade in a few steps on the refresh symbol's clock (a crossfade
    // starts both at once, so they share their frames): the bar's glyphs are drawn translucent, which
    // the software renderer blends span by span on worker threads at every frame.
    readonly property real dimmedTo: active ? 0.7 : 0.3
    property real dimFrom: dimmedTo
    property real dimTo: dimmedTo
    property int dimElapsed: Motion.fade
    opacity: dimFrom + (dimTo - dimFrom) * Math.min(1, dimElapsed / Motion.fade)
    onDimmedToChanged: {
        dimFrom = opacity
        dimTo = dimmedTo
        if (!animating) {
            dimSteps.stop()
            dimElapsed = Motion.fade
            return
        }
        dimElapsed = 0
        dimSteps.restart()
    }
    ClockTimer {
        id: dimSteps
        interval: Motion.refreshStep
        repeat: true
        onTriggered: {
            root.dimElapsed = Math.min(Motion.fade, root.dimElapsed + interval)
            if (root.dimElapsed >= Motion.fade)
                stop()
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 45
        FeedbackButton {
            objectName: "pulseButton"
            imageName: root.vm.pulseActive ? "pulseImageSelected" : "pulseImage"
            accessibleName: Strings.localized("a11y:player:pulse")
            onAction: root.vm.openPulse()
        }
        FeedbackButton {
            id: layers
            objectName: "layersButton"
            imageName: root.vm.layerVolume > 0 ? "Layers.fill" : "Layers"
            enabled: root.vm.panels.phases[PlayerPanels.Layers] === PlayerPanels.Closed
            accessibleName: Strings.localized("a11y:player:layers")
            onAction: root.vm.openLayers()
        }
        FeedbackButton {
            id: mixer
            objectName: "mixerButton"
            imageName: "Mixer"
            canBlink: true
            accessibleName: Strings.localized("a11y:player:mixer")
            onAction: root.vm.openMixer()
        }
        FeedbackButton {
            id: timer
            objectName: "timerButton"
            imageName: "Timer"
            canBlink: true
            accessibleName: Strings.localized("a11y:player:timer")
            onAction: root.vm.openTimer()
            readonly property bool counting: root.vm.sleepTimer.countdownText !== ""
            // While a countdown runs the icon takes the accent gradient.
            iconGradient: counting ? ColorTokens.primaryGradient : []
            y: counting ? -8 : 0
            SVText {
                visible: timer.counting
                anchors.top: parent.bottom
                anchors.topMargin: Spacing.xxs
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.vm.sleepTimer.countdownText
                face: FontFace.Regular
                size: FontSizes.caption
                color: ColorTokens.white
            }
        }
    }

    // Not while the bar is covered (a panel over it keeps its keys).
    Shortcut { sequence: "L"; enabled: root.keyboardShortcuts && root.enabled && root.vm.panels.phases[PlayerPanels.Layers] === PlayerPanels.Closed; onActivated: layers.press() }
    Shortcut { sequence: "M"; enabled: root.keyboardShortcuts && root.enabled; onActivated: mixer.press() }
    Shortcut { sequence: "T"; enabled: root.keyboardShortcuts && root.enabled; onActivated: timer.press() }
}
