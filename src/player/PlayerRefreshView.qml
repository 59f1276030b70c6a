import QtQuick
import Sonvale.DesignSystem

// The question before a new main track is fetched; Return confirms.
Rectangle {
    id: root
    signal confirmed()
    signal close()
    color: ColorTokens.background
    radius: Radii.popup
    focus: visible
    // Return answers the question as soon as it shows.
    Component.onCompleted: forceActiveFocus()
    Keys.onReturnPressed: (event) => { if (event.modifiers === Qt.NoModifier) root.confirmed(); else event.accepted = false }
    MouseArea { anchors.fill: parent }
    Column {
        anchors.fill: parent; anchors.margins: Spacing.popupPadding
        spacing: 0
        Item { width: 1; height: Sizes.compactControl }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter; spacing: Spacing.standard
            AssetIcon { name: "Refresh"; size: Sizes.iconM; anchors.verticalCenter: parent.verticalCenter }
            SVText { text: Strings.localized("refresh_modal:title"); face: FontFace.SemiBold; size: FontSizes.title3; color: ColorTokens.white }
        }
        Item { width: 1; height: Sizes.boxXXL }
        SVText { width: parent.width; text: Strings.localized("refresh_modal:text"); face: FontFace.Regular; size: FontSizes.body; color: ColorTokens.secondaryText; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
        Item { width: 1; height: Sizes.compactControl }
        SVGradientButton { width: parent.width; text: Strings.localized("refresh_modal:confirm"); onTriggered: root.confirmed() }
        SVFlatButton { width: parent.width; text: Strings.localized("refresh_modal:cancel"); onTriggered: root.close() }
    }
}
