import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// A forgotten password, first step: the account's address, to which the identity service sends a code.
SignedOutScreen {
    id: screen
    objectName: "resetPasswordScreen"
    clearsFocusOnClick: true

    readonly property alias vm: model
    readonly property alias emailInput: emailInput
    readonly property alias sendButton: sendButton

    ResetPasswordViewModel { id: model }

    // The address typed on the sign-in screen, exactly as it came, once the route is known.
    property bool addressTaken: false
    function takeAddress() {
        if (addressTaken || !route || !route.name)
            return
        addressTaken = true
        if (route.email !== undefined && route.email !== null)
            model.form.email.value = route.email
    }
    onRouteChanged: takeAddress()

    Component.onCompleted: {
        takeAddress()
        focusWhenShown(emailInput)
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible && sendButton.enabled
        onActivated: sendButton.trigger()
    }

    MuteRow { model: model }
    CodeStepHeader {
        title: Strings.localized("public:forgot:title")
        subtitle: Strings.localized("public:forgot:subtitle")
    }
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
    Item { Layout.fillHeight: true }
    ErrorRow {
        text: model.error
        horizontalAlignment: Text.AlignHCenter
        Layout.bottomMargin: Spacing.mediumPlus
    }
    SVGradientButton {
        id: sendButton
        objectName: "sendCodeButton"
        Layout.fillWidth: true
        text: Strings.localized("public:forgot:forgot_btn")
        isLoading: model.isLoading
        enabled: model.form.email.isValid
        onTriggered: model.sendResetCode()
    }
    TestimonialCarousel { }
}
