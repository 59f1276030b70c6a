import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem

// Gives its content rounded corners and an outline in a gradient (a list of one to three colours,
// leading to trailing), centred on the edge.
Item {
    id: root

    property real cornerRadius: Radii.control
    property real lineWidth: 1
    property var strokeColor: ColorTokens.primaryGradient
    default property alias content: holder.data

    readonly property color firstColor: strokeColor && strokeColor.length > 0 ? strokeColor[0] : "transparent"
    readonly property color lastColor: strokeColor && strokeColor.length > 0 ? strokeColor[strokeColor.length - 1] : "transparent"
    readonly property color middleColor: !strokeColor || strokeColor.length < 2 ? firstColor
        : strokeColor.length === 3 ? strokeColor[1]
        : Qt.rgba((firstColor.r + lastColor.r) / 2, (firstColor.g + lastColor.g) / 2,
                  (firstColor.b + lastColor.b) / 2, (firstColor.a + lastColor.a) / 2)

    // An SVG path of a rounded rectangle.
    function roundedRect(x, y, w, h, r) {
        r = Math.max(0, Math.min(r, w / 2, h / 2));
        return "M " + (x + r) + " " + y + " L " + (x + w - r) + " " + y
             + " A " + r + " " + r + " 0 0 1 " + (x + w) + " " + (y + r)
             + " L " + (x + w) + " " + (y + h - r)
             + " A " + r + " " + r + " 0 0 1 " + (x + w - r) + " " + (y + h)
             + " L " + (x + r) + " " + (y + h)
             + " A " + r + " " + r + " 0 0 1 " + x + " " + (y + h - r)
             + " L " + x + " " + (y + r)
             + " A " + r + " " + r + " 0 0 1 " + (x + r) + " " + y + " Z";
    }

    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }

    Shape {
        readonly property real half: root.lineWidth / 2
        x: -half
        y: -half
        width: root.width + root.lineWidth
        height: root.height + root.lineWidth

        ShapePath {
            strokeWidth: -1
            fillRule: ShapePath.OddEvenFill
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width + root.lineWidth; y2: 0
                GradientStop { position: 0.0; color: root.firstColor }
                GradientStop { position: 0.5; color: root.middleColor }
                GradientStop { position: 1.0; color: root.lastColor }
            }
            PathSvg {
                path: root.roundedRect(0, 0, root.width + root.lineWidth, root.height + root.lineWidth,
                                       root.cornerRadius + root.lineWidth / 2)
                      + " " + root.roundedRect(root.lineWidth, root.lineWidth, root.width - root.lineWidth,
                                               root.height - root.lineWidth, root.cornerRadius - root.lineWidth / 2)
            }
        }
    }
}
