import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.Account

// Deleting the account: the heading, two texts, the field for the confirming word and the button,
// active once the word is typed. A failed deletion shows in red above the button.
AccountFormScreen {
    id: screen
    objectName: "accountDeleteScreen"

    readonly property alias vm: model
    firstInput: confirmInput
    readonly property alias confirmInput: confirmInput
    readonly property alias deleteButton: deleteButton

    AccountDeleteViewModel { id: model }

    Item { Layout.preferredHeight: Spacing.hugePlus }
    SVText {
        objectName: "heading"
        Layout.alignment: Qt.AlignHCenter
        text: Strings.localized("side_menu:account_settings:delete_account:name")
        face: FontFace.SemiBold
        size: FontSizes.headline
    }
    Item { Layout.preferredHeight: Spacing.hugePlus }
    SVText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("side_menu:account_settings:delete_account:title")
        color: ColorTokens.secondaryText
    }
    Item { Layout.preferredHeight: Spacing.hugePlus }
    SVText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("side_menu:account_settings:delete_account:text")
        color: ColorTokens.secondaryText
    }
    Item { Layout.preferredHeight: Spacing.hugePlus }
    SVInput {
        id: confirmInput
        objectName: "confirmInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("side_menu:account_settings:delete_account:confirm_deletion")
        text: model.deleteText
        enabled: !model.isLoading
        onTextEdited: model.deleteText = text
        Keys.onReturnPressed: deleteButton.trigger()
        Keys.onEnterPressed: deleteButton.trigger()
    }
    Item { Layout.fillHeight: true }
    SVText {
        objectName: "errorRow"
        Layout.fillWidth: true
        visible: text !== ""
        text: model.error
        color: ColorTokens.systemRed
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { Layout.preferredHeight: Spacing.section; visible: model.error !== "" }
    SVGradientButton {
        id: deleteButton
        objectName: "deleteButton"
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:delete_account:delete_btn")
        isLoading: model.isLoading
        enabled: model.isConfirmed
        onTriggered: model.deleteAccount()
    }
}
