import QtQuick
import Sonvale.DesignSystem

// The notice that the connection is lost; it has no button.
Rectangle {
    color: ColorTokens.scrimStrong
    // Framed as a sheet over the window.
    radius: 12
    border.width: 1
    border.color: ColorTokens.cardOutline
    implicitWidth: 400
    implicitHeight: column.implicitHeight + 40
    Column {
        id: column
        anchors.centerIn: parent; width: parent.width - 80; spacing: 30
        SVText { width: parent.width; text: Strings.localized("connection:issue:title"); face: FontFace.SemiBold; size: 18; color: ColorTokens.white; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
        SVText { width: parent.width; text: Strings.localized("connection:issue:description"); size: 16; color: ColorTokens.overlayText; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
    }
}
