import QtQuick
import Sonvale.DesignSystem

// The question before the wizard is skipped: back into it with the main button, or later with the
// text button; while the skip runs, the wave indicator at the bottom.
Item {
    id: root

    property bool isLoading: false
    signal action()
    signal later()

    readonly property alias mainButton: mainButton
    readonly property alias laterButton: laterButton

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: Spacing.xl

        SVText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Strings.localized("onboarding:skip:sure")
            face: FontFace.Regular
            size: FontSizes.title3
            color: ColorTokens.white
        }
        Item {
            width: parent.width
            height: 32 + notSmile.height + 64
            Image {
                id: notSmile
                objectName: "notSmileIcon"
                y: 32
                anchors.horizontalCenter: parent.horizontalCenter
                source: Assets.image("notSmileIcon")
            }
        }
        Column {
            x: 40
            width: parent.width - 80
            spacing: Spacing.xxxlPlus
            bottomPadding: Spacing.hugePlus
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: Strings.localized("onboarding:skip:title")
                face: FontFace.Regular
                size: FontSizes.title3
                color: ColorTokens.white
            }
            SVText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: Strings.localized("onboarding:skip:subtitle")
                face: FontFace.Regular
                size: FontSizes.title3
                color: ColorTokens.white
            }
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Spacing.xxxl
            OnboardingMainActionView {
                id: mainButton
                objectName: "skipMainButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: Strings.localized("onboarding:skip:button")
                isLoading: false
                onAction: root.action()
            }
            OnboardingSecondaryActionView {
                id: laterButton
                objectName: "skipLaterButton"
                anchors.horizontalCenter: parent.horizontalCenter
                title: Strings.localized("onboarding:skip:later")
                onAction: root.later()
            }
        }
    }

    SVCircleWave {
        objectName: "skipLoading"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: Spacing.xxxlPlus }
        width: Sizes.control
        height: Sizes.control
        visible: opacity > 0
        running: visible
        opacity: root.isLoading ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeOut } }
    }
}
