import QtQuick
import Sonvale.DesignSystem

// Asks for location access after it was refused. While shown it holds the keyboard; Escape answers
// as the later button does.
OverlayScope {
    id: root
    signal action()
    signal later()
    onEscapePressed: root.later()
    Rectangle { anchors.fill: parent; color: ColorTokens.background }
    MouseArea { anchors.fill: parent }
    Column {
        anchors.centerIn: parent; width: parent.width; spacing: Spacing.xxxlPlus
        SVText { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("location:permission:title"); size: FontSizes.title3; color: ColorTokens.white }
        SVText { x: 40; width: parent.width - 80; text: Strings.localized("location:permission:description"); size: FontSizes.title3; color: ColorTokens.white; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; bottomPadding: Spacing.hugePlus }
        Column {
            x: 40; width: parent.width - 80; spacing: Spacing.xxxl
            SVOutlinedActionButton { anchors.horizontalCenter: parent.horizontalCenter; text: Strings.localized("location:permission:accurate"); onTriggered: root.action() }
            SVFlatButton { width: parent.width; text: Strings.localized("onboarding:skip:later"); onTriggered: root.later() }
        }
    }
}
