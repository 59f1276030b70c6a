import QtQuick
import Sonvale.DesignSystem
import Sonvale.Player

// The square centre of the player: play while paused, else stop and refresh; a vertical drag anywhere
// on it sets the soundscape volume. R refreshes while the refresh button is shown and enabled.
Item {
    id: root
    required property PlayerViewModel vm
    readonly property bool refreshAvailable: vm.canShowControls && !vm.isPaused && !vm.isCrossfading

    implicitWidth: 300
    implicitHeight: width

    Row {
        visible: root.vm.canShowControls && root.vm.isPaused
        anchors.centerIn: parent
        FeedbackButton { symbol: "play.fill"; size: 50; restOpacity: 0.5; canBlink: true; accessibleName: "Play"; onAction: root.vm.play() }
    }
    Row {
        visible: root.vm.canShowControls && !root.vm.isPaused
        anchors.centerIn: parent
        spacing: 56
        FeedbackButton {
            visible: !root.vm.isCrossfading
            symbol: "stop.fill"; size: 50; restOpacity: 0.5; canBlink: true; accessibleName: "Stop"
            onAction: root.vm.stop()
        }
        SVRoundedAnimatedButton {
            id: refresh
            isAnimating: root.vm.isCrossfading
            enabled: !root.vm.isCrossfading
            opacity: root.vm.isCrossfading ? flash.value : 0.5
            onTriggered: root.vm.refresh()
            QtObject { id: flash; property real value: 0.5 }
            SequentialAnimation {
                running: root.vm.isCrossfading && root.visible
                loops: Animation.Infinite
                NumberAnimation { target: flash; property: "value"; from: 0.5; to: 0.8; duration: 1000; easing.type: Easing.InOutQuad }
                NumberAnimation { target: flash; property: "value"; from: 0.8; to: 0.5; duration: 1000; easing.type: Easing.InOutQuad }
            }
        }
    }

    Shortcut { sequence: "R"; enabled: root.refreshAvailable; onActivated: root.vm.refresh() }

    // The volume drag: 10 points before it starts, then every move counts from the last one.
    MouseArea {
        id: drag
        anchors.fill: parent
        propagateComposedEvents: true
        preventStealing: dragging
        property real startY: 0
        property bool dragging: false
        onPressed: (mouse) => { startY = mouse.y; dragging = false; mouse.accepted = true }
        onPositionChanged: (mouse) => {
            if (!dragging && Math.abs(mouse.y - startY) < 10 && Math.abs(mouse.x) >= 0)
                return;
            dragging = true;
            root.vm.dragVolume(startY, mouse.y, root.height);
        }
        onReleased: (mouse) => {
            if (dragging)
                root.vm.endVolumeDrag();
            else
                mouse.accepted = false;
            dragging = false;
        }
        onClicked: (mouse) => { mouse.accepted = false }
        z: -1
    }
}
