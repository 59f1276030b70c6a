import QtQuick
import Sonvale.DesignSystem

// The notice that the connection is lost; it has no button. The sheet is opaque: the black at 0.79 of
// the notice lies on the window's background, so nothing of the screen under it shows through.
Rectangle {
    color: ColorTokens.background
    // Framed as a sheet over the window.
    radius: Radii.large
    implicitWidth: Sizes.sheetWidth
    implicitHeight: column.implicitHeight + 40
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: ColorTokens.scrimStrong
        border.width: 1
        border.color: ColorTokens.cardOutline
    }
    Column {
        id: column
        anchors.centerIn: parent; width: parent.width - 80; spacing: Spacing.xxxlPlus
        SVText { width: parent.width; text: Strings.localized("connection:issue:title"); face: FontFace.SemiBold; size: FontSizes.headline; color: ColorTokens.white; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
        SVText { width: parent.width; text: Strings.localized("connection:issue:description"); size: FontSizes.body; color: ColorTokens.overlayText; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
    }
}
