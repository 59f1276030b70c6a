import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// A forgotten password, second step: the code from the e-mail and the new password, typed twice; a
// new code may be asked for once the minute has run out.
SignedOutScreen {
    id: screen
    objectName: "codeVerificationScreen"
    clearsFocusOnClick: true

    readonly property alias vm: model
    readonly property alias pinInput: pin
    readonly property alias passwordInput: passwordInput
    readonly property alias repeatInput: repeatInput
    readonly property alias confirmButton: confirmButton
    readonly property string email: route && route.email ? route.email : ""

    column.spacing: Spacing.small

    CodeVerificationViewModel { id: model }

    Component.onCompleted: {
        model.startCountdown()
        focusWhenShown(pin)
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible && confirmButton.enabled
        onActivated: confirmButton.trigger()
    }

    MuteRow { model: model }
    CodeStepHeader {
        title: Strings.localized("public:confirm_email:create_password_title")
        subtitle: Strings.localized("public:confirm_email:subtitle")
        address: screen.email
        topGap: 4
    }
    Item { Layout.preferredHeight: 2 }
    SVPinInput {
        id: pin
        objectName: "codeInput"
        Layout.fillWidth: true
        text: model.form.code.value
        message: model.form.code.message
        onTextEdited: model.form.code.value = text
    }
    SVText {
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        text: Strings.localized("side_menu:account_settings:reset_password:password_should_include")
        face: FontFace.Regular
        size: FontSizes.body
        color: ColorTokens.secondaryText
        wrapMode: Text.WordWrap
    }
    SVInput {
        id: passwordInput
        objectName: "newPasswordInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("side_menu:account_settings:reset_password:new_password")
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
    Item { Layout.fillHeight: true }
    ErrorRow {
        text: model.error
        horizontalAlignment: Text.AlignHCenter
        Layout.bottomMargin: Spacing.standard
    }
    Countdown {
        time: model.time
        buttonEnabled: !model.isLoading
        onResend: model.resendCode(screen.email)
    }
    SVGradientButton {
        id: confirmButton
        objectName: "confirmButton"
        Layout.fillWidth: true
        Layout.topMargin: Spacing.xxs
        text: Strings.localized("public:confirm_email:confirm")
        isLoading: model.isLoading
        enabled: model.form.code.isValid && model.form.password1.isValid && model.form.password2.isValid
        onTriggered: model.confirmReset(screen.email)
    }
    TestimonialCarousel { }
}
