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
        anchors { left: parent.left; right: parent.right; leftMargin: 20; rightMargin: 20 }
        spacing: 4
        SVText {
            objectName: "categoryName"
            width: parent.width
            text: Strings.localized("layers:category:name:" + header.categoryId)
            face: FontFace.Medium
            size: 18
            color: header.categoryColor
            elide: Text.ElideRight
        }
        SVText {
            objectName: "categoryDescription"
            width: parent.width
            text: Strings.localized("layers:category:description:" + header.categoryId)
            face: FontFace.Light
            size: 14
            color: ColorTokens.white
            wrapMode: Text.WordWrap
        }
    }
}
