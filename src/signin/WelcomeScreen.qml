import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.SignIn

// The first screen a signed-out listener sees: the welcome music and its waves, the title, the three
// web sign-in buttons, the way to the e-mail sign-in and the testimonials.
SignedOutScreen {
    id: screen
    objectName: "welcomeScreen"

    readonly property alias vm: model

    WelcomeViewModel { id: model }

    Component.onCompleted: {
        // Once for the screen's life: the music, and the tall window.
        model.startWelcomeMusic()
        AppStorage.isSquareWindow = false
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: screen.visible
        onActivated: signInButton.trigger()
    }

    MuteRow { model: model }

    WavesHeader { }

    SVGradientText {
        objectName: "welcomeTitle"
        Layout.alignment: Qt.AlignHCenter
        text: Strings.localized("public:title")
        face: FontFace.Bold
        size: FontSizes.display
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    SVText {
        Layout.fillWidth: true
        text: Strings.localized("public:subtitle")
        face: FontFace.Medium
        size: FontSizes.headline
        color: ColorTokens.lightText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
    Item { Layout.preferredHeight: 22 }
    SVText {
        Layout.alignment: Qt.AlignHCenter
        text: Strings.localized("public:try")
        face: FontFace.Regular
        size: FontSizes.subheadline
        color: ColorTokens.white
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    BrandButtons {
        theme: ButtonTheme.Lightbackground
        enabled: !model.isLoading
        onAmazon: model.amazonSignIn()
        onGoogle: model.googleSignIn()
        onApple: model.appleSignIn()
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    OrDivider {
        text: Strings.localized("public:sign_in:or")
        lineColor: ColorTokens.softText
    }
    Item { Layout.preferredHeight: Spacing.mediumPlus }
    SVGradientButton {
        id: signInButton
        objectName: "emailSignInButton"
        Layout.fillWidth: true
        text: Strings.localized("public:sign_in:sign_in_btn")
        isLoading: model.isLoading
        onTriggered: model.showLogin()
    }
    TestimonialCarousel { }
}
