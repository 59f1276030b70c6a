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
    spacing: Spacing.section

    SVBorderedButton {
        objectName: "amazonButton"
        Layout.fillWidth: true
        Layout.preferredHeight: Sizes.control
        theme: root.theme
        text: Strings.localized("a11y:brand:amazon")
        opacity: enabled ? 1 : 0.6
        BrandMark { source: Assets.image("amazonlogo"); side: 26 }
        onTriggered: root.amazon()
    }
    SVBorderedButton {
        objectName: "googleButton"
        Layout.fillWidth: true
        Layout.preferredHeight: Sizes.control
        theme: root.theme
        text: Strings.localized("a11y:brand:google")
        opacity: enabled ? 1 : 0.6
        BrandMark { source: Assets.image("googlelogo"); side: 22 }
        onTriggered: root.google()
    }
    SVBorderedButton {
        id: appleButton
        objectName: "appleButton"
        Layout.fillWidth: true
        Layout.preferredHeight: Sizes.control
        theme: root.theme
        text: Strings.localized("a11y:brand:apple")
        BrandMark { symbol: "apple.logo"; side: 22; color: appleButton.foreground }
        onTriggered: root.apple()
    }
}
