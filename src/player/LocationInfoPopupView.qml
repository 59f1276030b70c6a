import QtQuick
import Sonvale.DesignSystem

// A short notice over a dimmed screen; the dimmed area, OK and Escape dismiss it. `title` is shown as given.
// While shown it holds the keyboard.
OverlayScope {
    id: root
    property string title
    signal dismiss()
    onEscapePressed: root.dismiss()
    Rectangle { anchors.fill: parent; color: ColorTokens.scrim; MouseArea { anchors.fill: parent; onClicked: root.dismiss() } }
    Rectangle {
        anchors.centerIn: parent; width: Sizes.card; height: 150; radius: Radii.popup; color: ColorTokens.background
        MouseArea { anchors.fill: parent }
        Column {
            anchors.centerIn: parent; width: parent.width - 40; spacing: Spacing.hugePlus
            SVText { width: parent.width; text: root.title; size: FontSizes.body; color: ColorTokens.white; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap }
            SVOutlinedActionButton { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("OK"); onTriggered: root.dismiss() }
        }
    }
}
