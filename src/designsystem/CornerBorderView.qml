import QtQuick
import Sonvale.DesignSystem

// Four L-shaped brackets in the corners of a square (as large as fits, at the top-leading corner),
// each in its own colour; the bars are 8 % of the offered width long.
Item {
    id: root

    property real borderWidth: 2
    property color topLeft: ColorTokens.purple
    property color topRight: ColorTokens.yellow
    property color bottomLeft: ColorTokens.peach
    property color bottomRight: ColorTokens.coral

    readonly property real side: Math.max(0, Math.min(width, height))
    readonly property real barLength: 0.08 * width

    implicitWidth: Sizes.card
    implicitHeight: Sizes.card
    Accessible.ignored: true

    Item {
        id: square
        width: root.side
        height: root.side

        Rectangle { x: 0; y: 0; width: root.barLength; height: root.borderWidth; color: root.topLeft }
        Rectangle { x: 0; y: 0; width: root.borderWidth; height: root.barLength; color: root.topLeft }

        Rectangle { x: square.width - width; y: 0; width: root.barLength; height: root.borderWidth; color: root.topRight }
        Rectangle { x: square.width - width; y: 0; width: root.borderWidth; height: root.barLength; color: root.topRight }

        Rectangle { x: 0; y: square.height - height; width: root.barLength; height: root.borderWidth; color: root.bottomLeft }
        Rectangle { x: 0; y: square.height - height; width: root.borderWidth; height: root.barLength; color: root.bottomLeft }

        Rectangle { x: square.width - width; y: square.height - height; width: root.barLength; height: root.borderWidth; color: root.bottomRight }
        Rectangle { x: square.width - width; y: square.height - height; width: root.borderWidth; height: root.barLength; color: root.bottomRight }
    }
}
