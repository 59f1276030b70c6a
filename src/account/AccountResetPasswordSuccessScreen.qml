import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem
import Sonvale.Account

// The password has been changed: the success illustration, the message and the way back to the
// account settings.
AccountFormScreen {
    id: screen
    objectName: "accountResetPasswordSuccessScreen"

    readonly property alias goBackButton: goBack

    toolbarHeight: 0
    escapeGoesBack: false
    firstInput: goBack

    AccountSettingsViewModel { id: model }

    Item { Layout.fillHeight: true }
    Image {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Sizes.illustration
        Layout.preferredHeight: Sizes.illustration
        source: Assets.image("illustrationSuccessCheck")
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Item { Layout.preferredHeight: Spacing.section }
    SVText {
        objectName: "message"
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:reset_password:password_changed")
        face: FontFace.Medium
        size: FontSizes.largeTitle
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { Layout.fillHeight: true }
    SVGradientButton {
        id: goBack
        objectName: "goBackButton"
        Layout.fillWidth: true
        text: Strings.localized("side_menu:account_settings:reset_password:go_back_btn")
        onTriggered: model.backToSettings()
        Keys.onReturnPressed: trigger()
        Keys.onEnterPressed: trigger()
    }
}
