import QtQuick
import Sonvale.DesignSystem

// The loading pulse: three rings (white, orange, blue) that grow out of the centre and fade, one
// starting every 0.5 s, for ever. The rings follow the frame the view is given.
Item {
    id: root

    // Seconds since the wave appeared; advanced while `running`.
    property real time: 0
    property bool running: true

    implicitWidth: Sizes.boxS
    implicitHeight: Sizes.boxS
    Accessible.role: Accessible.Animation
    Accessible.name: Strings.localized("a11y:loading")

    SVCircleView { objectName: "wave11"; anchors.fill: parent; delay: 0; color: ColorTokens.white; running: false; time: root.time }
    SVCircleView { objectName: "wave21"; anchors.fill: parent; delay: 0.5; color: ColorTokens.orange; running: false; time: root.time }
    SVCircleView { objectName: "wave31"; anchors.fill: parent; delay: 1.0; color: ColorTokens.blue; running: false; time: root.time }

    FrameAnimation {
        running: root.running && root.visible
        onTriggered: root.time += frameTime
    }
}
