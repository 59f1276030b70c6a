import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem

// The waiting spinner: an open ring in purple and orange, one turn a second.
Item {
    id: root
    property bool running: true
    width: 80; height: 80
    Shape {
        anchors.fill: parent
        RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite; running: root.running }
        ShapePath {
            strokeWidth: 5; capStyle: ShapePath.RoundCap; fillColor: "transparent"
            strokeGradient: ConicalGradient { centerX: 40; centerY: 40; angle: 0
                GradientStop { position: 0; color: "purple" } GradientStop { position: 1; color: "orange" } }
            PathAngleArc { centerX: 40; centerY: 40; radiusX: 37.5; radiusY: 37.5; startAngle: 72; sweepAngle: 288 }
        }
    }
}
