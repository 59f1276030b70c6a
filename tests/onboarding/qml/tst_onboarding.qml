import QtQuick
import QtTest
import Sonvale.Core
import Sonvale.Onboarding
import Sonvale.Test

// The wizard screen driven by clicks, drags and keys: the three pages with their saves, the pad's
// values, the squares, a refused save's alert, the final screen, the skip question and its later
// path, the control bar's states and the square window.
Item {
    id: root
    width: 500
    height: 800

    Component { id: wizard; OnboardingView { width: 500; height: 800; showOnboarding: true } }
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

            mouseClick(find(view, "card_designer"))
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
            shoot(view, "square-window")
        }
    }
}
