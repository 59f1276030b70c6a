import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// Account creation: the web sign-in buttons, or an e-mail address (kept in lower case) and a password;
// the terms line and the way back to the sign-in screen.
SignedOutScreen {
    id: screen
    objectName: "signUpScreen"

    readonly property alias vm: model
    readonly property alias emailInput: emailInput
    readonly property alias passwordInput: passwordInput
    readonly property alias createButton: createButton

    SignUpViewModel { id: model }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible && createButton.enabled
        onActivated: createButton.trigger()
    }

    MuteRow { model: model }

    WavesHeader { title: Strings.localized("public:signup_modal:title") }

    SVText {
        Layout.fillWidth: true
        text: Strings.localized("public:signup_modal:subtitle")
        face: FontFace.Regular
        size: FontSizes.body
        color: ColorTokens.white
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { Layout.preferredHeight: 2 }
    BrandButtons {
        enabled: !model.isLoading
        onAmazon: model.amazonSignIn()
        onGoogle: model.googleSignIn()
        onApple: model.appleSignIn()
    }
    Item { Layout.preferredHeight: Spacing.small }
    OrDivider { text: Strings.localized("public:signup_modal:or") }
    Item { Layout.preferredHeight: Spacing.small }
    SVInput {
        id: emailInput
        objectName: "emailInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("public:signup_modal:email")
        text: model.form.email.value
        message: model.form.email.message
        enabled: !model.isLoading
        onTextEdited: model.form.email.value = text.toLowerCase()
    }
    SVInput {
        id: passwordInput
        objectName: "passwordInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("public:signup_modal:password")
        isPassword: true
        text: model.form.password.value
        message: model.form.password.message
        enabled: !model.isLoading
        onTextEdited: model.form.password.value = text
    }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: Spacing.small
        SVText {
            text: Strings.localized("public:signup_modal:already_a_member")
            face: FontFace.Medium
            size: FontSizes.subheadline
            color: ColorTokens.mutedText
        }
        TextLink {
            objectName: "signInLink"
            text: Strings.localized("public:signup_modal:sign_in")
            face: FontFace.Medium
            size: FontSizes.subheadline
            colors: ColorTokens.primaryGradient
            onTriggered: model.showLogin()
        }
    }
    ErrorRow {
        text: model.error
        face: FontFace.Medium
        size: FontSizes.subheadline
    }
    SVGradientButton {
        id: createButton
        objectName: "createAccountButton"
        Layout.fillWidth: true
        Layout.topMargin: Spacing.xs
        text: Strings.localized("public:signup_modal:create_account_btn")
        isLoading: model.isLoading
        enabled: model.form.email.isValid && model.form.password.isValid
        onTriggered: model.signUp()
    }
    SVText {
        Layout.fillWidth: true
        Layout.topMargin: Spacing.xxs
        text: Strings.localized("general:terms")
        face: FontFace.Regular
        size: FontSizes.subheadline
        color: ColorTokens.softText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    TestimonialCarousel { }
}
