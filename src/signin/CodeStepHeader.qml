import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The head of the code and password screens: a title at the leading edge and a grey line under it,
// and, when given, the address the code went to in the accent gradient.
ColumnLayout {
    property string title
    property string subtitle
    property string address

    Layout.fillWidth: true
    spacing: 0

    property real topGap: 20

    Item { Layout.preferredHeight: parent.topGap }
    SVText {
        objectName: "title"
        Layout.fillWidth: true
        text: parent.title
        face: FontFace.Medium
        size: FontSizes.code
        color: ColorTokens.white
        wrapMode: Text.WordWrap
    }
    Item { Layout.preferredHeight: Spacing.section; visible: parent.subtitle !== "" }
    SVText {
        Layout.fillWidth: true
        visible: text !== ""
        text: parent.subtitle
        face: FontFace.Regular
        size: FontSizes.body
        color: ColorTokens.secondaryText
        wrapMode: Text.WordWrap
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus; visible: parent.address !== "" }
    SVGradientText {
        objectName: "address"
        visible: text !== ""
        text: parent.address
        face: FontFace.Regular
        size: FontSizes.body
    }
}
