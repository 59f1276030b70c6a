import QtQuick
import Sonvale.DesignSystem

// A logo and a word, as the label of a bordered button in the gallery.
Row {
    property Item button
    property string symbol
    property string label

    anchors.centerIn: parent
    spacing: Spacing.medium

    SVIcon { name: parent.symbol; size: Sizes.iconM; color: parent.button ? parent.button.foreground : ColorTokens.white; anchors.verticalCenter: parent.verticalCenter }
    SVText { text: parent.label; color: parent.button ? parent.button.foreground : ColorTokens.white; anchors.verticalCenter: parent.verticalCenter }
}
