import QtQuick
import Sonvale.DesignSystem

// A brand's mark in the middle of a bordered button: a picture, or a symbol in the button's foreground.
// The item itself takes no room, so the button's size does not follow its content.
Item {
    id: mark

    property url source
    property string symbol
    property real side: 24
    property color color: ColorTokens.white
    readonly property Item button: parent

    Image {
        visible: mark.symbol === ""
        x: (mark.button.width - width) / 2
        y: (mark.button.height - height) / 2
        width: mark.side
        height: mark.side
        source: mark.source
        sourceSize.width: mark.side * 2
        sourceSize.height: mark.side * 2
        smooth: true
    }
    SVIcon {
        visible: mark.symbol !== ""
        x: (mark.button.width - width) / 2
        y: (mark.button.height - height) / 2
        name: mark.symbol
        size: mark.side
        color: mark.color
    }
}
