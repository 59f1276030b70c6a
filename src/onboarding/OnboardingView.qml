import QtQuick
import QtQuick.Templates as T
import Sonvale.Core
import Sonvale.DesignSystem
import Sonvale.Onboarding

// The first-run wizard's screen: the title, the three pages side by side sliding as the wizard moves,
// the control bar, and over everything the skip question, the final screen and the alert of a failed
// save. Shown as the player screen's layer (`showOnboarding` true: closing sets it false) or by its
// route (closing goes home and tells the player screen). While it is up the keys are the wizard's:
// the window's play/stop and volume keys do not reach the music behind it.
OverlayScope {
    id: root
    objectName: "onboardingView"

    // True while the player screen shows the wizard as its layer.
    property bool showOnboarding: false
    property var route: ({})
    readonly property bool isSquareWindow: AppStorage.isSquareWindow
    readonly property alias viewModel: model
    readonly property bool overlayShown: model.isSkippedViewPresented || model.isCompletedOnboarding

    implicitWidth: Sizes.contentWidth
    implicitHeight: isSquareWindow ? 500 : 800
    focus: true
    // Escape does what the left button of what is on top does: the alert's OK, back into the wizard
    // from the skip question, and in the wizard the bar's skip or back. The final screen stays until
    // its done button.
    onEscapePressed: {
        if (model.hasErrorMessage)
            model.clearErrorMessage()
        else if (model.isSkippedViewPresented)
            model.returnToWizard()
        else if (!model.isCompletedOnboarding && !model.isLoading)
            model.backOrSkipTapped()
    }
    // What the skip question, the final screen or the alert covers takes neither clicks nor the focus.
    readonly property bool covered: overlayShown || model.hasErrorMessage

    // The wizard's steps in the log, for the person reading it (page names only, never an answer). A
    // page is reported once the pages have stopped sliding, when what the listener sees is that page.
    OnboardingViewModel {
        id: model
        onCloseRequested: root.closeWizard()
        onIsCompletedOnboardingChanged: console.info("onboarding: completed")
        onIsSkippedViewPresentedChanged: {
            if (isSkippedViewPresented) {
                console.info("onboarding: skip question")
            } else {
                // Back in the wizard, on the button that asked (once the bar takes the focus again).
                // Lint: Qt.callLater is a method; Qt 6.4's qmllint takes it for a property of unknown type.
                Qt.callLater(root.refocus, controls.leftButton) // qmllint disable type
            }
        }
    }

    // The current page has come to rest in place (the first one is in place from the start).
    readonly property bool pageInPlace: [listPage, dotPage, squarePage][model.currentPage].x === 0
                                        && !xAnimation.running && !dotAnimation.running && !squareAnimation.running
    onPageInPlaceChanged: if (pageInPlace) console.info("onboarding: page " + ["list", "dot", "square"][model.currentPage])

    // The focus back on a control of the wizard after a layer over it has gone: once the control can
    // take it, and unless the focus has gone elsewhere in the meantime.
    property Item refocusTarget: null
    function refocus(control: Item) {
        root.refocusTarget = control
        root.tryRefocus()
    }
    function tryRefocus() {
        const control = root.refocusTarget
        if (!control)
            return
        if (root.Window.activeFocusItem !== root) {
            root.refocusTarget = null
        } else if (control.visible && control.enabled) {
            root.refocusTarget = null
            control.forceActiveFocus()
        }
    }
    readonly property bool refocusReady: refocusTarget !== null && refocusTarget.visible && refocusTarget.enabled
    onRefocusReadyChanged: tryRefocus()

    function closeWizard() {
        console.info("onboarding: closed")
        if (root.showOnboarding)
            root.showOnboarding = false
        else
            model.closeFromRoute()
    }

    // Every appearance starts the guide; the first pauses the application's music.
    onVisibleChanged: if (visible) model.appear()
    Component.onCompleted: {
        console.info("onboarding: shown")
        if (visible)
            model.appear()
    }

    SVDynamicBackground { anchors.fill: parent }
    Rectangle {
        anchors.fill: parent
        color: ColorTokens.black
        opacity: 0.5
    }

    // 1. The title and the pages.
    Item {
        id: content
        anchors.fill: parent
        opacity: root.overlayShown ? 0 : 1
        // Shown from the moment it is wanted (its controls take the focus at once), hidden once faded.
        visible: opacity > 0 || !root.overlayShown
        enabled: !root.covered
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }

        SVGradientText {
            id: title
            colors: ColorTokens.warmGradient
            objectName: "onboardingTitle"
            anchors { top: parent.top; topMargin: Spacing.section; horizontalCenter: parent.horizontalCenter }
            text: Strings.localized("onboarding:title")
            face: FontFace.Bold
            size: FontSizes.title2
        }

        Item {
            id: pager
            objectName: "pager"
            anchors { top: title.bottom; left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: Spacing.section }
            clip: true

            // Each page one width further to the right than the one before; the current one in place.
            Item {
                id: listPage
                objectName: "listPage"
                width: pager.width; height: pager.height
                x: pager.width * (0 - model.currentPage)
                visible: model.currentPage === 0 || xAnimation.running
                Behavior on x { NumberAnimation { id: xAnimation; duration: Motion.screenChange; easing.type: Motion.easeInOut } }

                Flickable {
                    id: listScroll
                    anchors.fill: parent
                    anchors.bottomMargin: Spacing.wide
                    contentWidth: width
                    contentHeight: root.isSquareWindow ? Math.max(height, list.implicitHeight + 20) : height
                    interactive: root.isSquareWindow
                    boundsBehavior: Flickable.StopAtBounds
                    // In the square window the list scrolls: a thin rounded handle at the right shows where.
                    T.ScrollBar.vertical: T.ScrollBar {
                        id: scrollBar
                        objectName: "listScrollBar"
                        policy: root.isSquareWindow ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
                        visible: policy !== T.ScrollBar.AlwaysOff
                        padding: 2
                        minimumSize: width / height
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        contentItem: Rectangle {
                            implicitWidth: 6
                            radius: width / 2
                            color: scrollBar.pressed ? scrollBar.palette.dark : scrollBar.palette.mid
                            opacity: 0.75
                        }
                    }

                    OnboardingListView {
                        id: list
                        objectName: "listView"
                        width: listScroll.width
                        height: listScroll.contentHeight
                        title: Strings.localized("onboarding:subtitle")
                        text: model.otherField
                        items: model.listItems
                        onSelection: (index) => model.selectRow(index)
                        onTextEdited: (value) => model.otherField = value
                    }
                }
            }
            Item {
                id: dotPage
                objectName: "dotPage"
                width: pager.width; height: pager.height
                x: pager.width * (1 - model.currentPage)
                visible: model.currentPage === 1 || dotAnimation.running
                Behavior on x { NumberAnimation { id: dotAnimation; duration: Motion.screenChange; easing.type: Motion.easeInOut } }

                OnboardingFrequencyView {
                    id: frequency
                    objectName: "frequencyView"
                    anchors.fill: parent
                    title: model.currentRowSubtitle
                    isEnabledInteraction: !model.isLoading
                    fValue: model.fValue
                    dValue: model.dValue
                    topLeft: ColorTokens.purple
                    topRight: ColorTokens.yellow
                    bottomLeft: ColorTokens.peach
                    bottomRight: ColorTokens.coral
                    borderWidth: 3
                    onValuesChanged: (f, d) => {
                        model.fValue = f
                        model.dValue = d
                    }
                }
            }
            Item {
                id: squarePage
                objectName: "squarePage"
                width: pager.width; height: pager.height
                x: pager.width * (2 - model.currentPage)
                visible: model.currentPage === 2 || squareAnimation.running
                Behavior on x { NumberAnimation { id: squareAnimation; duration: Motion.screenChange; easing.type: Motion.easeInOut } }

                OnboardingSquareView {
                    objectName: "squareView"
                    anchors.fill: parent
                    title: Strings.localized("onboarding:square")
                    items: model.squareItems
                    onAction: (index) => model.selectSquare(index)
                }
            }
        }
    }

    // 2. The control bar, at the leading side of the bottom.
    OnboardingControlView {
        id: controls
        objectName: "controlBar"
        anchors { left: parent.left; bottom: parent.bottom; bottomMargin: root.isSquareWindow ? 16 : 35 }
        opacity: content.opacity
        visible: content.visible
        enabled: !root.covered
        isVisibleBack: model.currentPage !== 0
        isVisibleNext: model.canContinue
        currentStep: model.currentPage
        numberOfSteps: model.pageCount
        isLoading: model.isLoading
        onNext: model.next()
        onSkip: model.backOrSkipTapped()
    }

    // 3. The skip question.
    OnboardingSkippedView {
        id: skipped
        objectName: "skippedView"
        anchors.fill: parent
        z: 1
        opacity: model.isSkippedViewPresented ? 1 : 0
        visible: opacity > 0 || model.isSkippedViewPresented
        enabled: model.isSkippedViewPresented
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
        isLoading: model.isLoadingInSkippedView
        onAction: model.returnToWizard()
        onLater: model.skipConfirmed()
        onEnabledChanged: if (enabled) mainButton.forceActiveFocus()
    }

    // 4. The final screen.
    OnboardingFinalView {
        id: finalScreen
        objectName: "finalView"
        anchors.fill: parent
        z: 1
        opacity: model.isCompletedOnboarding ? 1 : 0
        visible: opacity > 0 || model.isCompletedOnboarding
        enabled: model.isCompletedOnboarding
        Behavior on opacity { NumberAnimation { duration: Motion.fade; easing.type: Motion.easeInOut } }
        isSquareWindow: root.isSquareWindow
        onFinished: model.finishAfterDelay()
        onEnabledChanged: if (enabled) doneButton.forceActiveFocus()
    }

    // The alert of a failed save with a message: "oops:title" over the message, one OK button.
    AlertOverlay {
        id: errorAlert
        objectName: "errorAlertLayer"
        z: 2
        shown: model.hasErrorMessage
        title: Strings.localized("oops:title")
        text: model.errorMessage
        card.objectName: "errorAlert"
        message.objectName: "errorMessage"
        button.objectName: "errorOkButton"
        onAccepted: model.clearErrorMessage()
        onShownChanged: {
            if (shown || !root.visible)
                return
            // The keyboard leaves the alert for the wizard, and goes back on the button whose save
            // failed (Qt.callLater: see above).
            errorAlert.focus = false
            Qt.callLater(root.refocus, controls.nextButton) // qmllint disable type
        }
    }
}
