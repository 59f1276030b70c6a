import QtQuick
import Sonvale.DesignSystem

// One state in a gallery sheet: a caption over the control.
Column {
    property string caption
    default property alias content: holder.data

    spacing: Spacing.small

    SVText {
        text: parent.caption
        size: FontSizes.caption2
        face: FontFace.Medium
        color: ColorTokens.secondaryText
    }

    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
    }
}
