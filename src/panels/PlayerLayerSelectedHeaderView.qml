import QtQuick
import Sonvale.DesignSystem

// The selected category's name, in its colour, and description above the grid.
Rectangle {
    id: header
    property string categoryId
    property color categoryColor: ColorTokens.white

    color: ColorTokens.background
    implicitHeight: texts.implicitHeight

    Column {
        id: texts
        anchors { left: parent.left; right: parent.right; leftMargin: Spacing.section; rightMargin: Spacing.section }
        spacing: Spacing.xxs
        SVText {
            objectName: "categoryName"
            width: parent.width
            text: Strings.localized("layers:category:name:" + header.categoryId)
            face: FontFace.Medium
            size: FontSizes.headline
            color: header.categoryColor
            elide: Text.ElideRight
        }
        SVText {
            objectName: "categoryDescription"
            width: parent.width
            text: Strings.localized("layers:category:description:" + header.categoryId)
            face: FontFace.Light
            size: FontSizes.subheadline
            color: ColorTokens.white
            wrapMode: Text.WordWrap
        }
    }
}
