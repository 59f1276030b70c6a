import QtQuick
import Sonvale.DesignSystem

// A symbol by name ("play.fill", "chevron.left", ...), drawn in one colour from the icon font. The stop
// symbol is drawn here: a square with rounded corners, as large as the refresh arrow beside it.
Item {
    id: root

    property string name
    property real size: 20
    property color color: ColorTokens.white
    // The colour of the letter some symbols carry ("c.circle.fill").
    property color letterColor: ColorTokens.background

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    readonly property bool drawnStop: name === "stop.fill"

    Rectangle {
        visible: root.drawnStop
        anchors.centerIn: parent
        width: Math.round(root.size * 0.72)
        height: width
        radius: width * 0.22
        color: root.color
        antialiasing: true
    }

    Text {
        visible: !root.drawnStop
        anchors.centerIn: parent
        text: Icons.glyph(root.name)
        font.family: Icons.family
        font.pixelSize: root.size * Icons.scale(root.name)
        color: root.color
        textFormat: Text.PlainText
        transform: Scale {
            origin.x: root.size * Icons.scale(root.name) / 2
            xScale: Icons.mirrored(root.name) ? -1 : 1
        }
    }

    Text {
        readonly property string letter: Icons.letter(root.name)
        visible: letter !== ""
        anchors.centerIn: parent
        text: letter
        font: FontTokens.font(FontFace.Bold, root.size * 0.5)
        color: root.letterColor
        textFormat: Text.PlainText
    }
}
