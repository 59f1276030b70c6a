import QtQuick
import Sonvale.DesignSystem
import Sonvale.Player

// The square centre of the player: play while paused, else stop and refresh; a vertical drag anywhere
// on it sets the soundscape volume. R refreshes while the refresh button is shown and enabled.
Item {
    id: root
    required property PlayerViewModel vm
    // Whether the screen can be seen; the refresh button's spin and pulse run only then.
    property bool animating: visible
    readonly property bool refreshAvailable: vm.canShowControls && !vm.isPaused && !vm.isCrossfading

    implicitWidth: Sizes.card
    implicitHeight: width

    Row {
        visible: root.vm.canShowControls && root.vm.isPaused
        anchors.centerIn: parent
        FeedbackButton { id: play; objectName: "playButton"; symbol: "play.fill"; size: Sizes.iconPlayback; restOpacity: 0.5; canBlink: true; edged: true; accessibleName: Strings.localized("a11y:player:play"); onAction: root.vm.play() }
    }
    Row {
        visible: root.vm.canShowControls && !root.vm.isPaused
        anchors.centerIn: parent
        spacing: 56
        FeedbackButton {
            id: stop
            objectName: "stopButton"
            visible: !root.vm.isCrossfading
            symbol: "stop.fill"; size: Sizes.iconPlayback; restOpacity: 0.5; canBlink: true; edged: true; accessibleName: Strings.localized("a11y:player:stop")
            onAction: root.vm.stop()
        }
        SVRoundedAnimatedButton {
            id: refresh
            objectName: "refreshButton"
            isAnimating: root.vm.isCrossfading
            running: root.animating
            enabled: !root.vm.isCrossfading
            // While crossfading the symbol flashes from 0.5 to 0.8 and back, each way taking
            // Motion.refreshFlash on an ease-in-out curve, on the steps of its turn; brought up while
            // it holds the keyboard focus. Its ring shows in full.
            symbolOpacity: root.vm.isCrossfading ? root.flashAt(refresh.elapsed) : (visualFocus ? 1 : 0.5)
            text: Strings.localized("a11y:player:refresh")
            onTriggered: root.vm.refresh()
        }
    }

    // The refresh symbol's opacity `ms` into its flashing.
    function flashAt(ms: int): real {
        const phase = (ms % (2 * Motion.refreshFlash)) / Motion.refreshFlash
        const x = phase < 1 ? phase : 2 - phase
        const eased = x < 0.5 ? 2 * x * x : 1 - Math.pow(-2 * x + 2, 2) / 2
        return 0.5 + 0.3 * eased
    }

    // Not while the square is covered (a panel over it keeps its keys).
    Shortcut { sequence: "R"; enabled: root.refreshAvailable && root.enabled; onActivated: root.vm.refresh() }

    // The volume drag: anywhere on the square, over the buttons too. It starts once the pointer has
    // moved 10 points from the press and each step counts from the last one; a press that ends without
    // a drag is a click on the button under it.
    function buttonAt(x, y) {
        for (const button of [play, stop, refresh]) {
            if (!button.visible || !button.parent.visible || !button.enabled)
                continue
            const p = button.mapFromItem(root, x, y)
            if (p.x >= 0 && p.y >= 0 && p.x < button.width && p.y < button.height)
                return button
        }
        return null
    }
    MouseArea {
        id: volumeDrag
        objectName: "volumeDrag"
        anchors.fill: parent
        z: 1
        hoverEnabled: true
        preventStealing: dragging
        property point start
        property bool dragging: false
        onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); dragging = false }
        onPositionChanged: (mouse) => {
            if (!pressed) {
                // The pointing hand over a button, as the buttons themselves show it.
                cursorShape = root.buttonAt(mouse.x, mouse.y) !== null ? Qt.PointingHandCursor : Qt.ArrowCursor
                return
            }
            if (!dragging && Math.hypot(mouse.x - start.x, mouse.y - start.y) < 10)
                return
            dragging = true
            root.vm.dragVolume(start.y, mouse.y, root.height)
        }
        onReleased: (mouse) => {
            if (dragging) {
                dragging = false
                root.vm.endVolumeDrag()
                return
            }
            const button = root.buttonAt(mouse.x, mouse.y)
            if (button === refresh)
                refresh.triggered()
            else if (button)
                button.press()
        }
        onCanceled: {
            if (dragging) {
                dragging = false
                root.vm.endVolumeDrag()
            }
        }
    }
}
