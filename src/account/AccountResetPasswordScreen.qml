import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.Account

// Changing the password: the current password, the new one and its repeat, each with the message of
// the first rule it breaks; the rules; the error of the last save; the save button. The typed texts go
// to the model as they are typed and are never read back from it.
AccountFormScreen {
    id: screen
    objectName: "accountResetPasswordScreen"

    readonly property alias vm: model
    firstInput: oldInput
    readonly property alias oldInput: oldInput
    readonly property alias newInput: newInput
    readonly property alias repeatInput: repeatInput
    readonly property alias saveButton: saveButton

    escapeGoesBack: !notice.shown

    AccountResetPasswordViewModel { id: model }

    Item { Layout.preferredHeight: Spacing.section }
    SVInput {
        id: oldInput
        objectName: "oldInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("placeholders:old_password")
        isPassword: true
        message: model.form.oldPassword.message
        enabled: !model.isLoading
        onTextEdited: model.form.oldPassword.edit(text)
        Keys.onReturnPressed: saveButton.trigger()
        Keys.onEnterPressed: saveButton.trigger()
    }
    SVInput {
        id: newInput
        objectName: "newInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("placeholders:new_password")
        isPassword: true
        message: model.form.newPassword1.message
        enabled: !model.isLoading
        onTextEdited: model.form.newPassword1.edit(text)
        Keys.onReturnPressed: saveButton.trigger()
        Keys.onEnterPressed: saveButton.trigger()
    }
    SVInput {
        id: repeatInput
        objectName: "repeatInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("placeholders:repeat_password")
        isPassword: true
        message: model.form.newPassword2.message
        enabled: !model.isLoading
        onTextEdited: model.form.newPassword2.edit(text)
        Keys.onReturnPressed: saveButton.trigger()
        Keys.onEnterPressed: saveButton.trigger()
    }
    Item { Layout.preferredHeight: Spacing.section }
    SVText {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("side_menu:account_settings:reset_password:password_should_include")
        size: FontSizes.subheadline
        color: ColorTokens.secondaryText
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
        id: saveButton
        objectName: "saveButton"
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:reset_password:save")
        isLoading: model.isLoading
        enabled: model.form.isValid
        onTriggered: model.changePassword()
    }

    AlertOverlay {
        id: notice
        objectName: "signInNotice"
        parent: screen
        shown: model.signInNotice !== ""
        title: Strings.localized("side_menu:account_settings:reset_password:password_changed")
        text: model.signInNotice
        onAccepted: model.signInAgain()
    }
}
