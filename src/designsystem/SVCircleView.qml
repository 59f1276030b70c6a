import QtQuick
import Sonvale.DesignSystem

// One ring of the wave: the outline of a circle inscribed in its frame, growing from a point to the
// full frame in 1.5 s (ease in and out) and fading as it grows, for ever, after `delay` seconds.
Item {
    id: root

    property real delay: 0
    property color color: ColorTokens.white
    // Seconds since the ring appeared; advanced while `running`.
    property real time: 0
    property bool running: true

    readonly property real scaleValue: DesignMath.ringScale(time, delay)

    implicitWidth: Sizes.boxS
    implicitHeight: Sizes.boxS

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(root.width, root.height)
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: root.color
        scale: root.scaleValue
        opacity: 1 - root.scaleValue
    }

    FrameAnimation {
        running: root.running && root.visible
        onTriggered: root.time += frameTime
    }
}
