import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The three web sign-in buttons, Amazon, Google and Apple, side by side, 20 points apart.
RowLayout {
    id: root

    property int theme: ButtonTheme.Darkbackground

    signal amazon()
    signal google()
    signal apple()

    Layout.fillWidth: true
    spacing: 20

    SVBorderedButton {
        id: amazonButton
        objectName: "amazonButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 50
        theme: root.theme
        text: "Amazon"
        opacity: enabled ? 1 : 0.6
        Image { anchors.centerIn: parent; source: Assets.image("amazonlogo"); sourceSize: Qt.size(48, 48); width: 24; height: 24; smooth: true }
        onTriggered: root.amazon()
    }
    SVBorderedButton {
        objectName: "googleButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 50
        theme: root.theme
        text: "Google"
        opacity: enabled ? 1 : 0.6
        Image { anchors.centerIn: parent; source: Assets.image("googlelogo"); sourceSize: Qt.size(48, 48); width: 22; height: 22; smooth: true }
        onTriggered: root.google()
    }
    SVBorderedButton {
        id: appleButton
        objectName: "appleButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 50
        theme: root.theme
        text: "Apple"
        SVIcon { anchors.centerIn: parent; name: "apple.logo"; size: 22; color: appleButton.foreground }
        onTriggered: root.apple()
    }
}
