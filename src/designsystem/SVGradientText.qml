import QtQuick
import Sonvale.DesignSystem

// One line of text filled with a gradient token from the leading to the trailing edge. The text is laid
// out and drawn as any other text of the face (same weight, same hinting); each character takes the
// gradient's colour at its centre. One colour draws the text plainly in it.
Item {
    id: root

    property string text
    property int face: FontFace.Regular
    property real size: 16
    property var colors: ColorTokens.primaryGradient

    readonly property int weight: label.font.weight

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // The colour at `t` (0 to 1) along the stops, spread evenly.
    function colourAt(stops, t) {
        if (stops.length === 1)
            return stops[0]
        const scaled = Math.max(0, Math.min(1, t)) * (stops.length - 1)
        const i = Math.min(stops.length - 2, Math.floor(scaled))
        const f = scaled - i
        const a = stops[i]
        const b = stops[i + 1]
        return Qt.rgba(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f)
    }

    function hex(c) {
        const h = (v) => ("0" + Math.round(v * 255).toString(16)).slice(-2)
        return "#" + h(c.r) + h(c.g) + h(c.b)
    }

    // Spaces stay spaces: styled text would fold a run of them into one.
    function escaped(ch) {
        return ch === "&" ? "&amp;" : ch === "<" ? "&lt;" : ch === ">" ? "&gt;" : ch === "\"" ? "&quot;"
             : ch === " " ? "&nbsp;" : ch
    }

    // Every character escaped, so the text is never read as markup. Takes the font the label draws
    // with, so the colours are worked out again whenever the face or size changes.
    function styled(font) {
        const stops = root.colors || []
        if (stops.length < 2)
            return root.text
        const chars = Array.from(root.text)
        const width = Math.max(1, metrics.advanceWidth(root.text))
        let out = ""
        let before = ""
        for (let i = 0; i < chars.length; ++i) {
            const start = metrics.advanceWidth(before)
            before += chars[i]
            const centre = (start + metrics.advanceWidth(before)) / 2
            out += "<font color=\"" + hex(colourAt(stops, centre / width)) + "\">" + escaped(chars[i]) + "</font>"
        }
        return out
    }

    FontMetrics {
        id: metrics
        font: label.font
    }

    SVText {
        id: label
        objectName: "gradientLabel"
        face: root.face
        size: root.size
        color: root.colors && root.colors.length > 0 ? root.colors[0] : ColorTokens.white
        textFormat: root.colors && root.colors.length > 1 ? Text.StyledText : Text.PlainText
        text: root.styled(metrics.font)
    }
}
