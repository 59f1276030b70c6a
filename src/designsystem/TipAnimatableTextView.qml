import QtQuick
import Sonvale.DesignSystem

// A tip bubble that keeps bobbing and pulsing: a scale track and an offset track of spring keyframes
// run side by side from `y0`, `s0` every cycle; the bubble's opacity is 1.8 minus its scale.
Item {
    id: root

    property string title
    property real y0: 3
    property real s0: 1
    property real duration1: 0.15
    property real duration2: 2.25
    property real duration3: 0.2
    property real duration4: 1.5
    // Seconds since the tip appeared; advanced while `running`.
    property real time: 0
    property bool running: true

    readonly property real scaleValue: DesignMath.tipScale(time, y0, s0, duration1, duration2, duration3, duration4)
    readonly property real offsetValue: DesignMath.tipOffset(time, y0, s0, duration1, duration2, duration3, duration4)

    implicitWidth: bubble.implicitWidth
    implicitHeight: bubble.implicitHeight
    Accessible.role: Accessible.ToolTip
    Accessible.name: title

    TipTextView {
        id: bubble
        anchors.centerIn: parent
        title: root.title
        scale: root.scaleValue
        opacity: 1.8 - root.scaleValue
        transform: Translate { y: root.offsetValue }
    }

    FrameAnimation {
        running: root.running && root.visible
        onTriggered: root.time += frameTime
    }
}
