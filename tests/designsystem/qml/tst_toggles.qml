import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "Toggles"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component { id: switchComponent; SVSwitch { text: "Weather Sync" } }
    Component { id: checkbox; SVCheckbox { text: "side_menu:weather_sync" } }

    function test_switchClickFlipsAndSlidesTheKnob() {
        const toggle = createTemporaryObject(switchComponent, testCase);
        const knob = findChild(toggle, "knob");
        compare(toggle.checked, false);
        tryCompare(knob, "x", 2);
        verify(Qt.colorEqual(knob.color, ColorTokens.switchKnobOff));
        let passed = 0;
        knob.xChanged.connect(() => passed = Math.max(passed, knob.x));
        mouseClick(toggle);
        compare(toggle.checked, true);
        tryCompare(knob, "x", 22);
        verify(passed <= 22, "no overshoot");
        tryVerify(() => Qt.colorEqual(knob.color, ColorTokens.white));
        toggle.checked = false;
        tryCompare(knob, "x", 2);
    }

    function test_checkboxFlipsOnClickAndSpaceOnly() {
        const box = createTemporaryObject(checkbox, testCase);
        compare(box.contentItem.children[1].text, "side_menu:weather_sync", "shown as passed");
        mouseClick(box, box.width - 5, box.height / 2);
        compare(box.checked, true, "a click on the text flips it");
        mouseClick(box, 10, box.height / 2);
        compare(box.checked, false);
        box.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(box.checked, true);
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Enter);
        keyClick(Qt.Key_A);
        compare(box.checked, true, "other keys do nothing");
        keyClick(Qt.Key_Space);
        compare(box.checked, false);
    }
}
