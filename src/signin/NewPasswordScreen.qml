import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// A new password for a reset code already known: the password typed twice. The code and the address
// come with the route and are never shown.
SignedOutScreen {
    id: screen
    objectName: "newPasswordScreen"

    readonly property alias vm: model
    readonly property alias passwordInput: passwordInput
    readonly property alias repeatInput: repeatInput
    readonly property alias saveButton: saveButton

    NewPasswordViewModel { id: model }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible && saveButton.enabled
        onActivated: saveButton.trigger()
    }

    MuteRow { model: model }
    CodeStepHeader { title: Strings.localized("public:sign_in:forgot") }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    SVInput {
        id: passwordInput
        objectName: "newPasswordInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("placeholders:new_password")
        isPassword: true
        text: model.form.password1.value
        message: model.form.password1.message
        enabled: !model.isLoading
        onTextEdited: model.form.password1.value = text
    }
    SVInput {
        id: repeatInput
        objectName: "repeatPasswordInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("placeholders:repeat_password")
        isPassword: true
        text: model.form.password2.value
        message: model.form.password2.message
        enabled: !model.isLoading
        onTextEdited: model.form.password2.value = text
    }
    SVText {
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:reset_password:password_should_include")
        face: FontFace.Regular
        size: FontSizes.body
        color: ColorTokens.secondaryText
        wrapMode: Text.WordWrap
    }
    Item { Layout.fillHeight: true }
    ErrorRow {
        text: model.error
        horizontalAlignment: Text.AlignHCenter
        Layout.bottomMargin: Spacing.mediumPlus
    }
    SVGradientButton {
        id: saveButton
        objectName: "saveButton"
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:reset_password:save")
        isLoading: model.isLoading
        enabled: model.form.password1.isValid && model.form.password2.isValid
        onTriggered: model.saveNewPassword(screen.route.credential || 0, screen.route.email || "")
    }
    TestimonialCarousel { }
}
