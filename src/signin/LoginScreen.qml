import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// E-mail sign-in: the address (kept in lower case) and the password, "remember me", the forgotten
// password link, the web sign-in buttons and the way to account creation.
SignedOutScreen {
    id: screen
    objectName: "loginScreen"

    readonly property alias vm: model
    readonly property alias emailInput: emailInput
    readonly property alias passwordInput: passwordInput
    readonly property alias signInButton: signInButton

    LoginViewModel { id: model }

    // When the screen comes into view the remembered address fills the e-mail field, unless the
    // listener has typed into it already (coming back from a later screen keeps what was typed).
    function appeared() {
        if (!model.form.email.isDirty)
            model.form.email.value = model.rememberedEmail
    }

    Component.onCompleted: {
        appeared()
    }
    onVisibleChanged: if (visible) appeared()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible && signInButton.enabled
        onActivated: signInButton.trigger()
    }

    MuteRow { model: model }

    WavesHeader { title: Strings.localized("public:sign_in:title") }

    Item { Layout.preferredHeight: Spacing.mediumPlus }

    SVInput {
        id: emailInput
        objectName: "emailInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("public:sign_in:email")
        text: model.form.email.value
        message: model.form.email.message
        enabled: !model.isLoading
        onTextEdited: model.form.email.value = text.toLowerCase()
    }
    SVInput {
        id: passwordInput
        objectName: "passwordInput"
        Layout.fillWidth: true
        placeholder: Strings.localized("public:sign_in:password")
        isPassword: true
        text: model.form.password.value
        message: model.form.password.message
        enabled: !model.isLoading
        onTextEdited: model.form.password.value = text
    }
    RowLayout {
        Layout.fillWidth: true
        SVCheckbox {
            objectName: "rememberBox"
            text: Strings.localized("public:sign_in:remember")
            checked: model.remember
            enabled: !model.isLoading
            onToggled: model.remember = checked
        }
        Item { Layout.fillWidth: true }
        TextLink {
            objectName: "forgotLink"
            text: Strings.localized("public:sign_in:forgot_text")
            face: FontFace.Medium
            size: FontSizes.subheadline
            color: ColorTokens.white
            enabled: !model.isLoading
            onTriggered: model.showResetPassword()
        }
    }
    ErrorRow {
        Layout.topMargin: Spacing.xxs
        text: model.error
        face: FontFace.Medium
        size: FontSizes.subheadline
    }
    SVGradientButton {
        id: signInButton
        objectName: "signInButton"
        Layout.fillWidth: true
        Layout.topMargin: Spacing.small
        text: Strings.localized("public:sign_in:sign_in_btn")
        isLoading: model.isLoading
        enabled: model.form.email.isValid && model.form.password.isValid
        onTriggered: model.submit()
    }
    Item { Layout.preferredHeight: Spacing.medium }
    OrDivider { text: Strings.localized("public:sign_in:subtitle") }
    Item { Layout.preferredHeight: Spacing.small }
    BrandButtons {
        onAmazon: model.amazonSignIn()
        onGoogle: model.googleSignIn()
        onApple: model.appleSignIn()
    }
    Item { Layout.preferredHeight: Spacing.standard }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: Spacing.small
        SVText {
            text: Strings.localized("public:sign_in:create_account_text")
            face: FontFace.Medium
            size: FontSizes.subheadline
            color: ColorTokens.mutedText
        }
        TextLink {
            objectName: "createAccountLink"
            text: Strings.localized("public:sign_in:create_one")
            face: FontFace.Bold
            size: FontSizes.subheadline
            color: ColorTokens.white
            onTriggered: model.showSignUp()
        }
    }
    TestimonialCarousel { }
}
