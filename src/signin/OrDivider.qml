import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// A text between two thin lines, the lines giving way to the text.
RowLayout {
    id: root

    property string text
    property color lineColor: ColorTokens.divider

    Layout.fillWidth: true
    spacing: 0

    SVHorizontalDivider { Layout.fillWidth: true; Layout.rightMargin: Spacing.medium; color: root.lineColor }
    SVText {
        text: root.text
        face: FontFace.Regular
        size: FontSizes.subheadline
        color: ColorTokens.softText
        maximumLineCount: 1
    }
    SVHorizontalDivider { Layout.fillWidth: true; Layout.leftMargin: Spacing.medium; color: root.lineColor }
}
