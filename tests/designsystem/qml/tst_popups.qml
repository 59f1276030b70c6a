import QtQuick
import QtTest
import Sonvale.DesignSystem

TestCase {
    id: testCase
    name: "Popups"
    width: 400
    height: 400
    visible: true
    when: windowShown

    Component { id: popup; AlertPopupView { width: 350; height: 300; title: "New soundscape?"; text: "" } }
    Component {
        id: overlay
        AlertOverlay { title: "Oops!"; text: "The backend is resting." }
    }
    Component { id: tip; TipTextView { title: "Add sound layers" } }
    Component { id: animatedTip; TipAnimatableTextView { title: "Add sound layers"; running: false } }
    Component { id: spyComponent; SignalSpy {} }

    function test_returnConfirmsOnceAndTheCancelButtonCloses() {
        const p = createTemporaryObject(popup, testCase);
        const confirmed = createTemporaryObject(spyComponent, testCase, { target: p, signalName: "confirmed" });
        const closed = createTemporaryObject(spyComponent, testCase, { target: p, signalName: "close" });
        verify(findChild(p, "confirm").visible, "an empty message still shows both buttons");
        compare(findChild(p, "confirm").text, "Confirm");
        compare(findChild(p, "cancel").text, "Cancel");
        compare(findChild(p, "confirm").isLoading, false);
        keyClick(Qt.Key_Return);
        compare(confirmed.count, 1);
        compare(closed.count, 0);
        mouseClick(findChild(p, "cancel"));
        compare(closed.count, 1);
        compare(confirmed.count, 1);
        p.enabled = false;
        keyClick(Qt.Key_Return);
        compare(confirmed.count, 1, "a disabled popup does not answer Return");
    }

    function test_anAlertOverTheScreenHasOneButtonAndHoldsTheKeys() {
        const a = createTemporaryObject(overlay, testCase);
        const accepted = createTemporaryObject(spyComponent, testCase, { target: a, signalName: "accepted" });
        const dismissed = createTemporaryObject(spyComponent, testCase, { target: a, signalName: "dismissed" });
        verify(!a.visible);
        a.shown = true;
        verify(a.visible);
        verify(!findChild(a, "cancel").visible, "one button");
        compare(findChild(a, "alertButton").text, "OK");
        tryCompare(findChild(a, "alertButton"), "activeFocus", true);
        // The card fits its text.
        const card = findChild(a, "alertCard");
        const shortHeight = card.height;
        verify(shortHeight < 300);
        a.text = "The backend is resting. It will be back in a while, and what you chose stays chosen.";
        tryVerify(() => card.height > shortHeight, 1000, "the card grows with its text");
        keyClick(Qt.Key_Tab);
        compare(findChild(a, "alertButton").activeFocus, true, "Tab stays in the alert");
        keyClick(Qt.Key_Return);
        keyClick(Qt.Key_Escape);
        compare(accepted.count, 2, "Return and Escape press the button");
        a.escapeDismisses = true;
        keyClick(Qt.Key_Escape);
        compare(accepted.count, 2);
        compare(dismissed.count, 1);
    }

    function test_tipShowsItsTitleAsPassed() {
        const t = createTemporaryObject(tip, testCase, { title: "tip:layer" });
        compare(t.children[0].children[0].text, "tip:layer");
        const wide = createTemporaryObject(tip, testCase, { title: "A much longer tip title than the other one" });
        verify(wide.children[0].width > t.children[0].width);
    }

    function test_animatedTipFollowsItsKeyframes() {
        const t = createTemporaryObject(animatedTip, testCase, { time: 0 });
        compare(t.scaleValue, 1);
        compare(t.offsetValue, 3);
        compare(t.children[0].opacity, 0.8);
        t.time = 2.55;
        verify(Math.abs(t.scaleValue - 0.9) < 1e-3);
        verify(Math.abs(t.children[0].opacity - 0.9) < 1e-3);
        t.time = 0.55;
        verify(t.offsetValue < -2);
        t.time = 2.9 + 0.01;
        verify(Math.abs(t.scaleValue - 1) < 1e-9);
    }
}
