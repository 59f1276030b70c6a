import QtQuick
import Sonvale.DesignSystem

// The wizard's bottom bar: the page dots, the left button (skip on the first page, back on the
// others) and, while the page may be left, a 23-wide gap and the next button.
Row {
    id: root

    property bool isVisibleBack: false
    property bool isVisibleNext: false
    property int currentStep: 0
    property int numberOfSteps: 0
    property bool isLoading: false
    signal next()
    signal skip()

    readonly property alias leftButton: leftButton
    readonly property alias nextButton: nextButton

    spacing: Spacing.standard

    OnboardingPaginationView {
        objectName: "pagination"
        anchors.verticalCenter: parent.verticalCenter
        currentPage: root.currentStep
        numberOfPages: root.numberOfSteps
    }
    OnboardingSecondaryActionView {
        id: leftButton
        objectName: "backOrSkipButton"
        anchors.verticalCenter: parent.verticalCenter
        title: root.isVisibleBack ? Strings.localized("placeholders:back") : Strings.localized("onboarding:skip")
        enabled: !root.isLoading
        onAction: root.skip()
    }
    Row {
        id: nextGroup
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        visible: root.isVisibleNext || opacity > 0
        opacity: root.isVisibleNext ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeOut } }
        Item { width: 23; height: 1 }
        OnboardingMainActionView {
            id: nextButton
            objectName: "nextButton"
            title: Strings.localized("onboarding:next")
            isLoading: root.isLoading
            enabled: root.isVisibleNext
            activeFocusOnTab: root.isVisibleNext
            onAction: root.next()
        }
    }
}
