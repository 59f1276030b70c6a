import QtQuick
import QtTest
import Sonvale.DesignSystem

// The window's Space shortcut (play/stop) and a focused control: the control keeps Space.
TestCase {
    id: testCase
    name: "Keys"
    width: 400
    height: 300
    visible: true
    when: windowShown

    property int shortcutRuns: 0
    Shortcut { sequences: ["Space"]; context: Qt.WindowShortcut; onActivated: testCase.shortcutRuns++ }

    Component { id: gradientButton; SVGradientButton { width: 320; text: "Continue" } }
    Component { id: flatButton; SVFlatButton { width: 320; text: "Cancel" } }
    Component { id: borderedButton; SVBorderedButton { width: 320; text: "Bordered" } }
    Component { id: roundedButton; SVRoundedAnimatedButton { text: "Refresh" } }
    Component { id: chevronButton; ChevronButton { text: "Up" } }
    Component { id: outlinedButton; SVOutlinedActionButton { text: "Play" } }
    Component { id: switchControl; SVSwitch { text: "Sync" } }
    Component { id: checkbox; SVCheckbox { text: "Remember" } }
    Component { id: input; SVInput { width: 320; placeholder: "Name" } }
    Component { id: clicks; SignalSpy { signalName: "clicked" } }

    function test_aFocusedControlKeepsSpace_data() {
        return [
            { tag: "gradient button", component: gradientButton, clicks: 1 },
            { tag: "flat button", component: flatButton, clicks: 1 },
            { tag: "bordered button", component: borderedButton, clicks: 1 },
            { tag: "refresh button", component: roundedButton, clicks: 1 },
            { tag: "chevron", component: chevronButton, clicks: 1 },
            { tag: "outlined button", component: outlinedButton, clicks: 1 },
            { tag: "switch", component: switchControl, clicks: 1 },
            { tag: "checkbox", component: checkbox, clicks: 1 },
        ]
    }

    function test_aFocusedControlKeepsSpace(data) {
        shortcutRuns = 0
        const control = createTemporaryObject(data.component, testCase)
        const spy = createTemporaryObject(clicks, testCase, { target: control })
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(control.activeFocus)
        keyClick(Qt.Key_Space)
        compare(spy.count, data.clicks)
        compare(shortcutRuns, 0, "the window's Space shortcut did not run")

        // Without a focused control the shortcut takes Space.
        control.focus = false
        testCase.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(shortcutRuns, 1)
    }

    // Return on a focused check box is the form's (its submit): the box stays as it was.
    property int returnRuns: 0
    Shortcut { sequences: ["Return", "Enter"]; context: Qt.WindowShortcut; onActivated: testCase.returnRuns++ }

    function test_returnOnAFocusedCheckboxReachesTheForm() {
        returnRuns = 0
        const box = createTemporaryObject(checkbox, testCase)
        box.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(box.checked, false)
        compare(returnRuns, 2)
    }

    function test_aFocusedFieldTypesTheSpace() {
        shortcutRuns = 0
        const field = createTemporaryObject(input, testCase)
        field.focusField()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_B)
        compare(field.text, "a b")
        compare(shortcutRuns, 0)
    }

    function test_outlinedButtonGrowsWithItsTitleAndIgnoresPressesWhileLoading() {
        const brief = createTemporaryObject(outlinedButton, testCase, { text: "OK" })
        compare(brief.height, 29)
        compare(brief.width, 85, "a short title keeps the least width")
        const wide = createTemporaryObject(outlinedButton, testCase, { text: "Use my precise location" })
        verify(wide.width > 85)
        // The title stands in the middle of the button, not above it.
        const title = findChild(wide, "title")
        const centre = title.mapToItem(wide, 0, title.height / 2).y
        verify(Math.abs(centre - wide.height / 2) <= 0.5, "title centre " + centre)

        let runs = 0
        wide.triggered.connect(() => ++runs)
        wide.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(runs, 1)
        wide.isLoading = true
        mouseClick(wide)
        keyClick(Qt.Key_Space)
        compare(runs, 1, "nothing runs while loading")
    }
}
