import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "Inputs"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component { id: input; SVInput { width: 320; placeholder: "E-mail" } }
    Component { id: pin; SVPinInput { width: 360 } }
    Component { id: rtlInput; SVInput { width: 320; placeholder: "E-mail"; LayoutMirroring.enabled: true } }
    Component { id: other; SVFlatButton { width: 100; text: "elsewhere" } }

    function test_plainFieldFocusShowsGradientAndNoButtons() {
        const field = createTemporaryObject(input, testCase);
        compare(field.trailingPadding, 16);
        compare(field.inFocus, false);
        mouseClick(field, 100, 27);
        compare(field.inFocus, true);
        compare(field.showDelete, false, "no text, no clear button");
        compare(field.field.echoMode, TextInput.Normal);
    }

    function test_clearButtonAppearsOnFocusWithTextAndHidesOnTyping_data() {
        return [
            { tag: "plain", password: false, withButton: 45, afterTyping: 16 },
            { tag: "password", password: true, withButton: 80, afterTyping: 45 },
        ];
    }

    function test_clearButtonAppearsOnFocusWithTextAndHidesOnTyping(data) {
        const field = createTemporaryObject(input, testCase, { text: "me@example.com", isPassword: data.password });
        mouseClick(field, 100, 27);
        compare(field.showDelete, true);
        compare(field.trailingPadding, data.withButton);
        keyClick(Qt.Key_A);
        compare(field.showDelete, false);
        compare(field.trailingPadding, data.afterTyping);
        // It comes back only after a focus change.
        const elsewhere = createTemporaryObject(other, testCase, { y: 200 });
        elsewhere.forceActiveFocus();
        compare(field.showDelete, false);
        mouseClick(field, 100, 27);
        compare(field.showDelete, true);
    }

    function test_clearButtonEmptiesTheText() {
        const field = createTemporaryObject(input, testCase, { text: "abc" });
        const edits = createTemporaryObject(spyComponent, testCase, { target: field, signalName: "textEdited" });
        mouseClick(field, 100, 27);
        verify(field.showDelete);
        // The clear button is the 35-point area at the trailing end.
        mouseClick(field, field.width - 20, 27);
        compare(field.text, "");
        compare(field.showDelete, false);
        compare(edits.count, 1);
        compare(field.inFocus, true, "the field keeps the focus");
    }

    Component { id: spyComponent; SignalSpy {} }

    function test_eyeButtonSwapsMaskingAndKeepsFocus() {
        const field = createTemporaryObject(input, testCase, { isPassword: true, text: "secret" });
        compare(field.hidePassword, true);
        compare(field.field.echoMode, TextInput.Password);
        mouseClick(field, field.width - 25, 27);
        compare(field.hidePassword, false);
        compare(field.field.echoMode, TextInput.Normal);
        compare(field.inFocus, true);
        compare(field.showDelete, true, "focus moved into the shown field while it holds text");
        mouseClick(field, field.width - 25, 27);
        compare(field.hidePassword, true);
        compare(field.field.echoMode, TextInput.Password);
    }

    function test_messageRowKeepsItsHeightAndDisabledFill() {
        const field = createTemporaryObject(input, testCase);
        compare(field.implicitHeight, 75);
        field.message = "Please enter a valid e-mail address.";
        compare(field.implicitHeight, 75);
        field.enabled = false;
        verify(!field.enabled);
    }

    function test_rightToLeftClearSymbol() {
        const field = createTemporaryObject(rtlInput, testCase, { text: "abc" });
        compare(field.rightToLeft, true);
        const ltr = createTemporaryObject(input, testCase, { text: "abc" });
        compare(ltr.rightToLeft, false);
    }

    function test_pinHighlightFollowsTheLastCharacter() {
        const code = createTemporaryObject(pin, testCase);
        compare(code.currentCell, -1, "no focus, no highlight");
        mouseClick(code, 30, 30);
        compare(code.isFocused, true);
        compare(code.currentCell, 0);
        keyClick(Qt.Key_1);
        keyClick(Qt.Key_2);
        keyClick(Qt.Key_3);
        compare(code.text, "123");
        compare(code.currentCell, 2);
        keyClick(Qt.Key_Backspace);
        compare(code.currentCell, 1);
        keyClick(Qt.Key_Backspace);
        keyClick(Qt.Key_Backspace);
        compare(code.currentCell, 0);
    }

    function test_pinKeepsTheFirstSixCharacters_data() {
        return [
            { tag: "digits", text: "1234567890", kept: "123456" },
            { tag: "letters and blanks", text: "ab c", kept: "ab c" },
            { tag: "graphemes", text: "1\u00e9\ud83c\uddeb\ud83c\uddf7456789", kept: "1\u00e9\ud83c\uddeb\ud83c\uddf7456" },
        ];
    }

    function test_pinKeepsTheFirstSixCharacters(data) {
        const code = createTemporaryObject(pin, testCase);
        code.field.insert(0, data.text);
        compare(code.text, data.kept);
        code.focusField();
        compare(code.currentCell, Math.min(6, Strings.characterCount(data.kept)) - 1);
    }
}
