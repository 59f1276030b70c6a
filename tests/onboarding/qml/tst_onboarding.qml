import QtQuick
import QtQuick.Templates as T
import QtTest
import Sonvale.Core
import Sonvale.Onboarding
import Sonvale.Test

// The wizard screen driven by clicks, drags and keys: the three pages with their saves, the pad's
// values, the squares, a refused save's alert, the final screen, the skip question and its later
// path, the control bar's states and the square window; and the whole wizard by keys alone over a
// window whose own keys (play/stop, volume, Escape) must not reach through it.
Item {
    id: root
    width: 500
    height: 800

    Component { id: wizard; OnboardingView { width: 500; height: 800; showOnboarding: true } }
    // The window as the wizard over the player meets it: the window's single-key shortcuts, counted,
    // and a control of the screen under the wizard that is still in the window's focus chain.
    Component {
        id: overPlayer
        Item {
            id: window
            width: 500
            height: 800
            property int windowKeys: 0
            readonly property OnboardingView wizard: wizardView
            Shortcut {
                sequences: ["Space", "Up", "Down", "Escape", "L", "M", "T"]
                context: Qt.WindowShortcut
                onActivated: ++window.windowKeys
            }
            Rectangle { objectName: "playerControl"; width: 20; height: 20; activeFocusOnTab: true }
            OnboardingView { id: wizardView; width: 500; height: 800; showOnboarding: true }
        }
    }
    // The same window with the wizard pushed as a screen of the navigation stack, as its route shows it.
    Component {
        id: onRoute
        Item {
            id: routeWindow
            width: 500
            height: 800
            property int windowKeys: 0
            readonly property T.StackView stack: stackView
            Shortcut {
                sequences: ["Space", "Up", "Down", "Escape"]
                context: Qt.WindowShortcut
                onActivated: ++routeWindow.windowKeys
            }
            T.StackView {
                id: stackView
                anchors.fill: parent
                initialItem: Rectangle { objectName: "previousScreen"; activeFocusOnTab: true }
            }
        }
    }
    Component { id: routeWizard; OnboardingView { showOnboarding: false } }
    Component {
        id: bar
        OnboardingControlView { numberOfSteps: 3 }
    }

    function kids(item) {
        const list = []
        for (let i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const children = item.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "Onboarding"
        when: windowShown

        function shoot(item, name) {
            if (TestSupport.screenshotDir === "")
                return
            grabImage(item).save(TestSupport.screenshotDir + "/onboarding-" + name + ".png")
        }
        // The current page in place and the slide over.
        function settled(view) {
            const page = find(view, ["listPage", "dotPage", "squarePage"][view.viewModel.currentPage])
            tryVerify(() => page.x === 0 && kids(find(view, "pager")).every(other => other === page || !other.visible))
        }

        function focused(view) {
            const item = view.Window.activeFocusItem
            return item ? item.objectName : "(none)"
        }
        function within(view, item) {
            for (let at = item; at; at = at.parent) {
                if (at === view)
                    return true
            }
            return false
        }
        // The controls the focus visits with `count` presses of `key`; a press that takes the focus
        // past the wizard's edge is read once the wizard has turned it round.
        function visits(view, count, key) {
            const names = []
            for (let i = 0; i < count; ++i) {
                keyClick(key === undefined ? Qt.Key_Tab : key)
                tryVerify(() => within(view, view.Window.activeFocusItem), 5000, "the focus left the wizard")
                names.push(focused(view))
            }
            return names
        }

        function init() {
            TestBackend.reset()
            AppStorage.isSquareWindow = false
        }

        function test_throughThePages() {
            const view = createTemporaryObject(wizard, root)
            const model = view.viewModel
            const next = find(view, "nextButton")
            const left = find(view, "backOrSkipButton")
            compare(model.currentPage, 0)
            compare(model.canContinue, false)
            compare(left.title, "Skip")
            shoot(view, "list")

            // Nothing chosen yet, so no change of the field's focus is on its way (one would take the
            // focus from a field clicked within the wizard's first second).
            const pendingFocusChanges = () => find(view, "card_other").pendingFocusChanges
            compare(pendingFocusChanges(), 0)

            mouseClick(find(view, "card_designer"))
            compare(pendingFocusChanges(), 1) // the field's focus is given up a second after another choice
            tryCompare(model, "canContinue", true)
            compare(model.listItems.count, 6)
            tryCompare(find(find(view, "card_coder"), "greyPicture"), "opacity", 1) // greys for the others
            compare(find(find(view, "card_designer"), "greyPicture").opacity, 0)
            shoot(view, "list-chosen")

            // "other": its own text, at most 20 characters, with the focus a second later.
            mouseClick(find(view, "card_other"))
            compare(model.canContinue, false)
            const field = find(view, "otherField")
            mouseClick(find(view, "card_other")) // on the field: it takes the focus at once
            verify(field.activeFocus)
            verify(find(view, "otherPlaceholder").visible)
            for (const c of "Instrument maker of Cremona")
                keyClick(c)
            compare(model.otherField, "Instrument maker of ")
            verify(!find(view, "otherPlaceholder").visible)
            shoot(view, "list-other")

            mouseClick(next)
            tryCompare(model, "currentPage", 1)
            compare(TestBackend.updates(), ['{"profession":"Instrument maker of "}'])
            compare(left.title, "Back")
            settled(view)
            shoot(view, "pad")

            // The pad: its corners give the ends of both ranges, its centre the middle.
            const pad = find(view, "pad")
            mousePress(pad, 1, 1)
            mouseMove(pad, pad.width - 1, pad.height - 1)
            compare(model.fValue, 8000)
            compare(model.dValue, 100)
            mouseMove(pad, 1, 1)
            compare(model.fValue, 300)
            compare(model.dValue, 0)
            mouseMove(pad, pad.width * 0.7, pad.width * 0.3)
            mouseRelease(pad, pad.width * 0.7, pad.width * 0.3)
            verify(Math.abs(model.fValue - (0.65 / 0.9 * 7700 + 300)) < 25, model.fValue) // whole pixels
            verify(Math.abs(model.dValue - (0.25 / 0.9 * 100)) < 0.5, model.dValue)
            const detune = '{"detune":' + Math.trunc(model.dValue) + ',"frequency":' + Math.trunc(model.fValue) + '}'
            shoot(view, "pad-moved")

            mouseClick(next)
            tryCompare(model, "currentPage", 2)
            settled(view)
            shoot(view, "squares")
            mouseClick(find(view, "square_3"))
            compare(model.squareItems.count, 4)
            tryCompare(find(view, "square_1"), "shade", 0.5)
            tryCompare(find(find(view, "square_3"), "squareFill"), "opacity", 1)
            shoot(view, "squares-chosen")

            // A refused save shows its message; OK takes it away and the page stays.
            TestBackend.refuseNext("The backend is resting.")
            mouseClick(next)
            tryCompare(model, "hasErrorMessage", true)
            compare(find(view, "errorMessage").text, "The backend is resting.")
            shoot(view, "error")
            mouseClick(find(view, "errorOkButton"))
            compare(model.hasErrorMessage, false)
            compare(model.currentPage, 2)

            mouseClick(next)
            tryCompare(model, "isCompletedOnboarding", true)
            compare(TestBackend.updates().slice(1), [detune, '{"square":3}', '{"square":3}'])
            const done = find(view, "doneButton")
            tryCompare(find(view, "finalView"), "opacity", 1)
            shoot(view, "final")
            mouseClick(done)
            verify(view.showOnboarding)
            TestSupport.advance(300)
            compare(view.showOnboarding, false)
        }

        function test_skipForLater() {
            const view = createTemporaryObject(wizard, root)
            const model = view.viewModel
            mouseClick(find(view, "backOrSkipButton"))
            const skipped = find(view, "skippedView")
            tryCompare(skipped, "opacity", 1)
            shoot(view, "skip")
            mouseClick(find(view, "skipMainButton"))
            compare(model.isSkippedViewPresented, false)
            compare(model.currentPage, 0)
            tryCompare(find(view, "controlBar"), "opacity", 1)

            mouseClick(find(view, "backOrSkipButton"))
            tryCompare(skipped, "opacity", 1)
            mouseClick(find(view, "skipLaterButton"))
            compare(model.isLoadingInSkippedView, true)
            tryCompare(find(view, "skipLoading"), "opacity", 1)
            shoot(view, "skip-later")
            verify(view.showOnboarding)
            TestSupport.advance(1100) // the guide's fade-out
            compare(view.showOnboarding, false)
            compare(TestBackend.updates(), [])
        }

        function test_theWizardByKeysAlone() {
            const window = createTemporaryObject(overPlayer, root)
            const view = window.wizard
            const model = view.viewModel
            verify(view.activeFocus)

            // The first page: the cards top to bottom, then the bar; round again inside the wizard.
            compare(visits(view, 8), ["card_coder", "card_designer", "card_therapist", "card_wellness", "card_student",
                                      "card_other", "backOrSkipButton", "card_coder"])
            compare(visits(view, 1, Qt.Key_Backtab), ["backOrSkipButton"])
            compare(visits(view, 2), ["card_coder", "card_designer"])
            keyClick(Qt.Key_Space)
            compare(model.currentRowSubtitle !== "", true)
            compare(model.canContinue, true)
            tryCompare(find(find(view, "card_coder"), "greyPicture"), "opacity", 1)
            shoot(view, "keys-list")
            compare(visits(view, 6).slice(-2), ["backOrSkipButton", "nextButton"])
            keyClick(Qt.Key_Space)
            tryCompare(model, "currentPage", 1)
            compare(TestBackend.updates(), ['{"profession":"designer"}'])
            settled(view)

            // The pad: the arrows move the dot (left: a lower frequency; down: more detune).
            compare(focused(view), "nextButton")
            compare(visits(view, 1), ["pad"])
            const start = [model.fValue, model.dValue]
            for (let i = 0; i < 4; ++i) {
                keyClick(Qt.Key_Left)
                keyClick(Qt.Key_Down)
            }
            verify(model.fValue < start[0] - 500, model.fValue)
            verify(model.dValue > start[1] + 10, model.dValue)
            const lower = model.dValue
            keyClick(Qt.Key_Up)
            verify(model.dValue < lower, model.dValue)
            shoot(view, "keys-pad")
            compare(visits(view, 3), ["backOrSkipButton", "nextButton", "pad"])
            compare(visits(view, 2), ["backOrSkipButton", "nextButton"])
            keyClick(Qt.Key_Space)
            tryCompare(model, "currentPage", 2)
            settled(view)

            // The squares, two by two in reading order.
            compare(visits(view, 3), ["square_1", "square_2", "square_3"])
            keyClick(Qt.Key_Space)
            tryCompare(find(view, "square_1"), "shade", 0.5)
            tryCompare(find(find(view, "square_3"), "squareFill"), "opacity", 1)
            shoot(view, "keys-squares")
            compare(visits(view, 3), ["square_4", "backOrSkipButton", "nextButton"])

            // A refused save: the alert holds the focus, Escape is its OK, and the focus goes back.
            TestBackend.refuseNext("The backend is resting.")
            keyClick(Qt.Key_Space)
            tryCompare(model, "hasErrorMessage", true)
            tryCompare(view.Window, "activeFocusItem", find(view, "errorOkButton"))
            compare(visits(view, 2), ["errorOkButton", "errorOkButton"])
            keyClick(Qt.Key_Escape)
            compare(model.hasErrorMessage, false)
            tryCompare(view.Window, "activeFocusItem", find(view, "nextButton"))
            keyClick(Qt.Key_Space)
            tryCompare(model, "isCompletedOnboarding", true)
            compare(TestBackend.updates().slice(2), ['{"square":3}', '{"square":3}'])

            // The final screen stays until its done button.
            tryCompare(view.Window, "activeFocusItem", find(view, "doneButton"))
            tryCompare(find(view, "finalView"), "opacity", 1)
            shoot(view, "keys-final")
            keyClick(Qt.Key_Escape)
            compare(visits(view, 1), ["doneButton"])
            keyClick(Qt.Key_Space)
            TestSupport.advance(300)
            compare(view.showOnboarding, false)
            compare(window.windowKeys, 0)
        }

        function test_onItsRouteTheKeysAreTheWizardsToo() {
            const window = createTemporaryObject(onRoute, root)
            const view = window.stack.push(routeWizard, {}, T.StackView.Immediate)
            tryVerify(() => view.activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_Down)
            compare(visits(view, 1), ["card_coder"])
            keyClick(Qt.Key_Space)
            compare(view.viewModel.canContinue, true)
            keyClick(Qt.Key_Escape)
            compare(view.viewModel.isSkippedViewPresented, true)
            compare(window.windowKeys, 0)
        }

        function test_escapeDoesWhatTheLeftButtonDoes() {
            const window = createTemporaryObject(overPlayer, root)
            const view = window.wizard
            const model = view.viewModel
            const question = find(view, "skippedView")

            // First page: the skip question, its focused button taking the listener back.
            keyClick(Qt.Key_Escape)
            compare(model.isSkippedViewPresented, true)
            tryCompare(question, "opacity", 1)
            compare(focused(view), "skipMainButton")
            compare(find(view, "skipMainButton").title, "Back to the questions")
            shoot(view, "keys-skip")
            compare(visits(view, 3), ["skipLaterButton", "skipMainButton", "skipLaterButton"])
            compare(visits(view, 1, Qt.Key_Backtab), ["skipMainButton"])
            // Escape dismisses the question; so does its main button: back on the button that asked.
            keyClick(Qt.Key_Escape)
            compare(model.isSkippedViewPresented, false)
            tryCompare(view.Window, "activeFocusItem", find(view, "backOrSkipButton"))
            tryCompare(find(view, "controlBar"), "opacity", 1)
            shoot(view, "keys-back-in-wizard")
            keyClick(Qt.Key_Space)
            compare(model.isSkippedViewPresented, true)
            tryCompare(view.Window, "activeFocusItem", find(view, "skipMainButton"))
            keyClick(Qt.Key_Space)
            compare(model.isSkippedViewPresented, false)
            compare(model.currentPage, 0)

            // A later page: Escape goes back.
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Return)
            model.next()
            tryCompare(model, "currentPage", 1)
            keyClick(Qt.Key_Escape)
            compare(model.currentPage, 0)
            compare(model.isSkippedViewPresented, false)

            // Later, from the question: the wizard closes once the guide has faded.
            keyClick(Qt.Key_Escape)
            tryCompare(view.Window, "activeFocusItem", find(view, "skipMainButton"))
            compare(visits(view, 1), ["skipLaterButton"])
            keyClick(Qt.Key_Space)
            compare(model.isLoadingInSkippedView, true)
            TestSupport.advance(1100)
            compare(view.showOnboarding, false)
            compare(window.windowKeys, 0)
        }

        function test_controlBarStates() {
            const control = createTemporaryObject(bar, root, { currentStep: 1, isVisibleNext: true })
            const dots = find(control, "pagination")
            compare(kids(dots).filter(d => d.width === 6 && d.opacity === 1).length, 2)
            compare(kids(dots).filter(d => d.width === 6 && d.opacity < 1).length, 1)
            let nexts = 0, skips = 0
            control.next.connect(() => ++nexts)
            control.skip.connect(() => ++skips)
            control.isLoading = true
            const next = find(control, "nextButton")
            tryCompare(find(next, "mainActionLoading"), "opacity", 1)
            mouseClick(next)
            mouseClick(find(control, "backOrSkipButton"))
            compare(nexts, 0)
            compare(skips, 0)
            control.isLoading = false
            mouseClick(next)
            mouseClick(find(control, "backOrSkipButton"))
            compare(nexts, 1)
            compare(skips, 1)
            verify(next.width >= 85)
            control.numberOfSteps = 0
            compare(kids(dots).filter(d => d.width === 6).length, 0)
        }

        function test_squareWindow() {
            AppStorage.isSquareWindow = true
            const view = createTemporaryObject(wizard, root, { height: 500 })
            compare(view.implicitHeight, 500)
            const controls = find(view, "controlBar")
            compare(view.height - controls.y - controls.height, 16)
            // The list scrolls there, and its scroll bar's handle shows; in the tall window it has none.
            const bar = find(view, "listScrollBar")
            verify(bar.visible)
            verify(bar.contentItem.width > 0 && bar.contentItem.height > 0 && bar.contentItem.opacity > 0)
            shoot(view, "square-window")
            AppStorage.isSquareWindow = false
            verify(!find(createTemporaryObject(wizard, root), "listScrollBar").visible)
        }
    }
}
