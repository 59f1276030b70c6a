import QtQuick
import Sonvale.DesignSystem

// The wizard's last screen: the heading, the done icon, a title and a message, and the button that
// closes the wizard.
Item {
    id: root

    property bool isSquareWindow: false
    signal finished()

    readonly property alias doneButton: doneButton
    readonly property real verticalPadding: isSquareWindow ? 16 : 35
    // The three flexible spaces share what the rows leave.
    readonly property real gap: Math.max(0, (height - 2 * verticalPadding - top.height - middle.height
                                             - message.height - doneButton.height) / 3)

    Column {
        id: top
        anchors { top: parent.top; topMargin: root.verticalPadding; left: parent.left; right: parent.right }
        SVGradientText {
            colors: ColorTokens.warmGradient
            anchors.horizontalCenter: parent.horizontalCenter
            text: Strings.localized("onboarding:title")
            face: FontFace.Bold
            size: FontSizes.title2
        }
    }

    // Icon and title in the upper flexible space, the message in the lower, the button at the bottom.
    Column {
        id: middle
        anchors { left: parent.left; right: parent.right }
        y: top.y + top.height + root.gap
        Image {
            objectName: "onboardingDoneIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            source: Assets.image("onboardingDoneIcon")
        }
        SVText {
            width: parent.width
            topPadding: Spacing.medium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Strings.localized("onboarding:final:title")
            face: FontFace.Bold
            size: FontSizes.title3
            color: ColorTokens.white
        }
    }

    SVText {
        id: message
        anchors { left: parent.left; right: parent.right; leftMargin: Spacing.wide; rightMargin: Spacing.wide }
        y: middle.y + middle.height + root.gap
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: Strings.localized("onboarding:final:message")
        face: FontFace.Regular
        size: FontSizes.headline
        color: ColorTokens.white
    }

    OnboardingMainActionView {
        id: doneButton
        objectName: "doneButton"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: root.verticalPadding }
        title: Strings.localized("onboarding:final:done")
        isLoading: false
        onAction: root.finished()
    }
}
