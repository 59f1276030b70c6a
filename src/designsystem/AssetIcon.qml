import QtQuick
import Sonvale.DesignSystem

// The screens' pictures by asset name ("Timer", "Mixer", "Layers", "Layers.fill", "pulseImage",
// "pulseImageSelected", "Refresh", "suggest", "dot.menu"), drawn from the icon font in one colour; an
// outline name draws the glyph's contour only.
Item {
    id: root
    property string name
    property real size: 30
    property color color: ColorTokens.white
    // A gradient token (one to three colours, leading to trailing edge) to fill the picture with
    // instead of `color`.
    property var gradientColors: []
    readonly property bool gradientFill: gradientColors && gradientColors.length > 0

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
        id: glyph
        visible: !root.gradientFill
        anchors.centerIn: parent
        text: String.fromCodePoint(root.glyphs[root.name] || 0xe5d3)
        font.family: Icons.family
        font.pixelSize: root.size
        color: root.outline ? "transparent" : root.color
        style: root.outline ? Text.Outline : Text.Normal
        styleColor: root.color
        textFormat: Text.PlainText
    }

    Canvas {
        id: filled
        anchors.fill: parent
        visible: root.gradientFill
        onVisibleChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!root.gradientFill)
                return
            const fill = ctx.createLinearGradient(0, 0, width, 0)
            const colors = root.gradientColors
            for (let i = 0; i < colors.length; ++i)
                fill.addColorStop(colors.length === 1 ? 0 : i / (colors.length - 1), colors[i])
            ctx.fillStyle = fill
            ctx.font = root.size + "px \"" + Icons.family + "\""
            ctx.textAlign = "center"
            ctx.textBaseline = "middle"
            ctx.fillText(glyph.text, width / 2, height / 2)
        }
        Connections {
            target: root
            function onNameChanged() { filled.requestPaint() }
            function onGradientColorsChanged() { filled.requestPaint() }
        }
    }
}
