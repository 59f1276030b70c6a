import QtQuick
import Sonvale.DesignSystem

// Gives its content rounded corners and an outline in one colour, centred on the edge (half the line
// lies outside). The content is clipped to its rectangle; content that fills its corners should draw
// them rounded itself (for pictures, SVRoundedImage).
Item {
    id: root

    property real cornerRadius: Radii.control
    property real lineWidth: 1
    property color strokeColor: ColorTokens.border
    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
        clip: true
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: -root.lineWidth / 2
        radius: root.cornerRadius + root.lineWidth / 2
        color: "transparent"
        border.width: root.lineWidth
        border.color: root.strokeColor
    }
}
