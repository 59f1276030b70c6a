import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The red line with the text of the last failed request. Its line is kept while there is none, so the
// form below does not move when a message comes or goes.
SVText {
    id: row
    objectName: "errorRow"
    Layout.fillWidth: true
    Layout.minimumHeight: lineHeight.height
    color: ColorTokens.systemRed
    wrapMode: Text.WordWrap
    Accessible.ignored: text === ""

    FontMetrics {
        id: lineHeight
        font: row.font
    }
}
