import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

TestCase {
    id: testCase
    name: "Backdrops"
    width: 500
    height: 800
    visible: true
    when: windowShown

    Component {
        id: backdrop
        DismissableBackground {
            width: 500
            height: 800
            Rectangle { objectName: "panel"; x: 100; y: 300; width: 300; height: 300; color: "gray" }
        }
    }

    Component {
        id: pulseBackdrop
        PulseDismissableBackground {
            width: 500
            height: 800
            Rectangle { x: 100; y: 200; width: 300; height: 300; color: "gray" }
        }
    }

    Component { id: spyComponent; SignalSpy {} }

    function test_dimsAfterAppearingAndClosesOnAClickOutside() {
        const b = createTemporaryObject(backdrop, testCase);
        TestSupport.advance(299);
        compare(b.isAppearedBgColor, false);
        TestSupport.advance(1);
        compare(b.isAppearedBgColor, true);

        mouseClick(b, 250, 450);
        compare(b.isPresented, true, "a click on the panel keeps it");
        compare(b.isAppearedBgColor, true);

        mouseClick(b, 20, 20);
        compare(b.isAppearedBgColor, false, "the dimming goes at once");
        compare(b.isPresented, true);
        TestSupport.advance(299);
        compare(b.isPresented, true);
        TestSupport.advance(1);
        compare(b.isPresented, false);
    }

    function test_aQuickCloseIsNotDimmedAgain() {
        const b = createTemporaryObject(backdrop, testCase);
        TestSupport.advance(100);
        mouseClick(b, 20, 20);
        TestSupport.advance(200);
        compare(b.isAppearedBgColor, false, "the pending dimming was cancelled");
        TestSupport.advance(100);
        compare(b.isPresented, false);
        compare(b.isAppearedBgColor, false);
    }

    function test_twoQuickClicksStillClose() {
        const b = createTemporaryObject(backdrop, testCase);
        TestSupport.advance(300);
        mouseClick(b, 20, 20);
        TestSupport.advance(100);
        mouseClick(b, 20, 20);
        TestSupport.advance(300);
        compare(b.isPresented, false);
    }

    function test_pulseBottomAreaRunsItsActionInsteadOfClosing() {
        const b = createTemporaryObject(pulseBackdrop, testCase);
        const spy = createTemporaryObject(spyComponent, testCase, { target: b, signalName: "bottomLeftAction" });
        TestSupport.advance(300);
        // The 80 x 60 area: 35 points above the bottom, right of a 60-point spacer in a centred row.
        const left = (500 - 148) / 2 + 68;
        mouseClick(b, left + 40, 800 - 35 - 30);
        compare(spy.count, 1);
        TestSupport.advance(400);
        compare(b.isPresented, true);
        compare(b.isAppearedBgColor, true);
        mouseClick(b, left - 10, 800 - 35 - 30);
        TestSupport.advance(300);
        compare(b.isPresented, false);
        compare(spy.count, 1);
    }
}
