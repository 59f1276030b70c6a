import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "Slider"
    width: 400
    height: 200
    visible: true
    when: windowShown

    Component { id: slider; SVHSlider { x: 50; y: 50; width: 200; height: 15 } }

    function test_clickSetsTheFractionAtOnce() {
        const s = createTemporaryObject(slider, testCase);
        mouseClick(s, 50, 7);
        compare(s.value, 0.25);
        compare(findChild(s, "fill").width, 50);
    }

    function test_dragPastTheEdgesAndOffTheBar() {
        const s = createTemporaryObject(slider, testCase, { value: 0.5 });
        mousePress(s, 100, 7);
        mouseMove(s, -40, 7);
        compare(s.value, 0);
        mouseMove(s, 300, 7);
        compare(s.value, 1);
        mouseMove(s, 150, -60);
        compare(s.value, 0.75, "above the bar the horizontal place still counts");
        mouseRelease(s, 150, -60);
    }

    function test_valueFromOutsideRedraws_data() {
        return [
            { tag: "empty", value: 0, fill: 0 },
            { tag: "full", value: 1, fill: 200 },
            { tag: "over", value: 1.5, fill: 200 },
            { tag: "NaN", value: NaN, fill: 0 },
        ];
    }

    function test_valueFromOutsideRedraws(data) {
        const s = createTemporaryObject(slider, testCase, { value: data.value });
        compare(findChild(s, "fill").width, data.fill);
    }

    function test_noSizeOrDisabledWritesNothing() {
        const flat = createTemporaryObject(slider, testCase, { width: 0, value: 0.3 });
        flat.setFromPointer(10);
        compare(flat.value, 0.3);
        const off = createTemporaryObject(slider, testCase, { enabled: false, value: 0.3 });
        mouseClick(off, 150, 7);
        compare(off.value, 0.3);
    }
}
