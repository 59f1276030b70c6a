import QtQuick
import Sonvale.DesignSystem

// One tag of a layer as a small grey chip; the text is shown as given.
Rectangle {
    id: chip
    property string title
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 8
    radius: Radii.medium
    color: ColorTokens.tagBackground
    SVText {
        id: label
        anchors.centerIn: parent
        text: chip.title
        face: FontFace.Medium
        size: FontSizes.caption
        color: ColorTokens.black
    }
}
