import QtQuick
import Sonvale.DesignSystem

// The panels' pictures by asset name ("Layers", "Mixer", "mainPulse", "weather", "colomn2",
// "colomn3", "randomLayer", "layer_category_icon_0" ... "_8"), drawn from the icon font in one colour
// (they are template pictures: the caller colours them).
Item {
    id: root
    property string name
    property real size: 20
    property color color: ColorTokens.white

    readonly property var glyphs: ({
        "Layers": 0xe53b, "Mixer": 0xe429, "mainPulse": 0xe1b8, "weather": 0xe2bd,
        "colomn2": 0xe9b0, "colomn3": 0xe5c3, "randomLayer": 0xe043,
        "layer_category_icon_0": 0xe87d, "layer_category_icon_1": 0xef55, "layer_category_icon_2": 0xe2bd,
        "layer_category_icon_3": 0xe176, "layer_category_icon_4": 0xe430, "layer_category_icon_5": 0xe405,
        "layer_category_icon_6": 0xe3f7, "layer_category_icon_7": 0xe65f, "layer_category_icon_8": 0xefd8
    })

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: String.fromCodePoint(root.glyphs[root.name] || 0xe5d3)
        font.family: Icons.family
        font.pixelSize: root.size
        color: root.color
        textFormat: Text.PlainText
    }
}
