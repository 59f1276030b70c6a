import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem

// A tip bubble: a short light text in a translucent white capsule with a small pointer under its
// centre.
Column {
    id: root

    property string title

    spacing: 0
    Accessible.role: Accessible.ToolTip
    Accessible.name: title

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: label.implicitWidth + 18
        height: label.implicitHeight + 10
        radius: height / 2
        color: ColorTokens.tipFill

        SVText {
            id: label
            anchors.centerIn: parent
            text: root.title
            face: FontFace.Light
            size: FontSizes.subheadline
        }
    }

    // The pointer: a triangle from the top corners of a 15 x 10 frame to its centre.
    Shape {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Sizes.sliderHeight
        height: 10

        ShapePath {
            strokeWidth: -1
            fillColor: ColorTokens.tipFill
            startX: 0
            startY: 0
            PathLine { x: 15; y: 0 }
            PathLine { x: 7.5; y: 5 }
            PathLine { x: 0; y: 0 }
        }
    }
}
