import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The red line with the text of the last failed request; absent while there is none.
SVText {
    objectName: "errorRow"
    Layout.fillWidth: true
    visible: text !== ""
    color: ColorTokens.systemRed
    wrapMode: Text.WordWrap
}
