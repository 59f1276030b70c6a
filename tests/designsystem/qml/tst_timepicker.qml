import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "TimePicker"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component { id: picker; SVTimePicker {} }

    function test_stepsWrap_data() {
        return [
            { tag: "23 h up", hours: 23, minutes: 0, button: "hoursUp", toHours: 0, toMinutes: 0 },
            { tag: "0 h down", hours: 0, minutes: 0, button: "hoursDown", toHours: 23, toMinutes: 0 },
            { tag: "55 min up, no carry", hours: 4, minutes: 55, button: "minutesUp", toHours: 4, toMinutes: 0 },
            { tag: "0 min down", hours: 4, minutes: 0, button: "minutesDown", toHours: 4, toMinutes: 55 },
            { tag: "57 min up", hours: 0, minutes: 57, button: "minutesUp", toHours: 0, toMinutes: 2 },
            { tag: "3 min down", hours: 0, minutes: 3, button: "minutesDown", toHours: 0, toMinutes: 58 },
            { tag: "7 min up stays off grid", hours: 0, minutes: 7, button: "minutesUp", toHours: 0, toMinutes: 12 },
            { tag: "30 h up", hours: 30, minutes: 0, button: "hoursUp", toHours: 7, toMinutes: 0 },
            { tag: "30 h down", hours: 30, minutes: 0, button: "hoursDown", toHours: 29, toMinutes: 0 },
        ];
    }

    function test_stepsWrap(data) {
        const p = createTemporaryObject(picker, testCase, { hours: data.hours, minutes: data.minutes });
        mouseClick(findChild(p, data.button));
        compare(p.hours, data.toHours);
        compare(p.minutes, data.toMinutes);
    }

    function test_timeText_data() {
        return [
            { tag: "zero", hours: 0, minutes: 0, text: "00:00" },
            { tag: "half past nine", hours: 9, minutes: 30, text: "09:30" },
            { tag: "7:05", hours: 7, minutes: 5, text: "07:05" },
            { tag: "out of range shown as is", hours: 123, minutes: 5, text: "123:05" },
        ];
    }

    function test_timeText(data) {
        const p = createTemporaryObject(picker, testCase, { hours: data.hours, minutes: data.minutes });
        compare(findChild(p, "timeText").text, data.text);
    }

    function test_wrapWritesTheSteppedValueFirst() {
        const p = createTemporaryObject(picker, testCase, { hours: 23 });
        const seen = [];
        p.hoursChanged.connect(() => seen.push(p.hours));
        p.hoursUp();
        compare(seen, [24, 0]);
    }
}
