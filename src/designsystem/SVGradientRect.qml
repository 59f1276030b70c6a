import QtQuick
import Sonvale.DesignSystem

// A rectangle filled with a colour token or a gradient token: a list of one to three colours spread
// evenly from the leading to the trailing edge.
Rectangle {
    id: root

    property var colors: [ColorTokens.white]

    readonly property color firstColor: colors && colors.length > 0 ? colors[0] : "transparent"
    readonly property color lastColor: colors && colors.length > 0 ? colors[colors.length - 1] : "transparent"
    readonly property color middleColor: !colors || colors.length < 2 ? firstColor
        : colors.length === 3 ? colors[1]
        : Qt.rgba((firstColor.r + lastColor.r) / 2, (firstColor.g + lastColor.g) / 2,
                  (firstColor.b + lastColor.b) / 2, (firstColor.a + lastColor.a) / 2)

    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: root.firstColor }
        GradientStop { position: 0.5; color: root.middleColor }
        GradientStop { position: 1.0; color: root.lastColor }
    }
}
