import QtQuick
import Sonvale.DesignSystem

// One line of text filled with a gradient token from the leading to the trailing edge.
Item {
    id: root

    property string text
    property int face: FontFace.Regular
    property real size: 16
    property var colors: ColorTokens.warmGradient

    readonly property int weight: metrics.font.weight

    implicitWidth: Math.ceil(metrics.advanceWidth(text)) + 2
    implicitHeight: Math.ceil(metrics.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    FontMetrics {
        id: metrics
        font: FontTokens.font(root.face, root.size)
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = Math.max(1, metrics.advanceWidth(root.text))
            const x0 = Math.max(0, (width - w) / 2)
            const fill = ctx.createLinearGradient(x0, 0, x0 + w, 0)
            const stops = root.colors || []
            for (let i = 0; i < stops.length; ++i)
                fill.addColorStop(stops.length === 1 ? 0 : i / (stops.length - 1), stops[i])
            ctx.fillStyle = fill
            ctx.font = root.weight + " " + root.size + "px \"" + FontTokens.family + "\""
            ctx.textBaseline = "alphabetic"
            ctx.fillText(root.text, x0, metrics.ascent)
        }
    }

    onTextChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onColorsChanged: canvas.requestPaint()
    Component.onCompleted: canvas.requestPaint()
}
