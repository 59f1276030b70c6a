import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.SignIn

// The new account's e-mail code: six characters confirm the account and sign the listener in; a new
// code may be asked for once the minute has run out.
SignedOutScreen {
    id: screen
    objectName: "signupVerificationScreen"

    readonly property alias vm: model
    readonly property alias pinInput: pin
    readonly property alias confirmButton: confirmButton
    readonly property string email: route && route.email ? route.email : ""

    SignUpVerificationViewModel { id: model }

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
        title: Strings.localized("public:confirm_email:title")
        subtitle: Strings.localized("public:confirm_email:subtitle")
        address: screen.email
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    SVPinInput {
        id: pin
        objectName: "codeInput"
        Layout.fillWidth: true
        text: model.code
        onTextEdited: model.code = text
    }
    Item { Layout.fillHeight: true }
    ErrorRow {
        text: model.error
        horizontalAlignment: Text.AlignHCenter
        Layout.bottomMargin: Spacing.mediumPlus
    }
    Countdown {
        time: model.time
        buttonEnabled: !model.isLoading && !model.isLoadingVerification
        buttonLoading: model.isLoading
        onResend: model.resendCode(screen.email)
    }
    SVGradientButton {
        id: confirmButton
        objectName: "confirmButton"
        Layout.fillWidth: true
        Layout.topMargin: Spacing.mediumPlus
        text: Strings.localized("public:confirm_email:confirm")
        isLoading: model.isLoadingVerification
        // While the confirmation runs the button shows its progress and takes no second press.
        enabled: Strings.characterCount(model.code) >= 6 && !model.isLoading
        onTriggered: model.confirmCode(model.code, screen.email, screen.route.credential || 0)
    }
    TestimonialCarousel { }
}
