import QtQuick
import Sonvale.DesignSystem

// The player screen's pictures by asset name ("Timer", "Mixer", "Layers", "Layers.fill", "pulseImage",
// "pulseImageSelected", "Refresh", "suggest", "dot.menu"), drawn from the icon font in one colour; an
// outline name draws the glyph's contour only.
Item {
    id: root
    property string name
    property real size: 30
    property color color: ColorTokens.white

    readonly property var glyphs: ({
        "Timer": 0xe425, "Mixer": 0xe429, "Layers": 0xe53b, "Layers.fill": 0xe53b,
        "pulseImage": 0xe1b8, "pulseImageSelected": 0xe1b8, "Refresh": 0xe5d5,
        "suggest": 0xe90f, "dot.menu": 0xe5d3
    })
    readonly property bool outline: name === "Layers"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: String.fromCodePoint(root.glyphs[root.name] || 0xe5d3)
        font.family: Icons.family
        font.pixelSize: root.size
        color: root.outline ? "transparent" : root.color
        style: root.outline ? Text.Outline : Text.Normal
        styleColor: root.color
        textFormat: Text.PlainText
    }
}
