import QtQuick
import Sonvale.DesignSystem

// The square picture of one layer ("<id>_1200" among the shipped pictures), filling its frame.
Image {
    id: cell
    property string imageName
    source: Assets.image(imageName)
    fillMode: Image.PreserveAspectCrop
    sourceSize.width: 280
    sourceSize.height: 280
    asynchronous: true
    smooth: true
    clip: true
    Accessible.ignored: true

    // The panel colour while the picture loads, so a tile never flashes white.
    Rectangle {
        anchors.fill: parent
        visible: cell.status !== Image.Ready
        color: ColorTokens.charcoal
    }
}
