import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Test

SonvaleTestCase {
    id: testCase
    name: "Buttons"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component { id: gradientButton; SVGradientButton { width: 320; text: "Continue" } }
    Component { id: flatButton; SVFlatButton { width: 320; text: "Cancel" } }
    Component { id: borderedButton; SVBorderedButton { width: 320; SVIcon { name: "apple.logo" } } }
    Component { id: roundedButton; SVRoundedAnimatedButton { symbol: "refreshingIcon" } }
    Component { id: triggers; SignalSpy { signalName: "triggered" } }

    function sameColor(a, b) {
        return Math.abs(a.r - b.r) < 0.004 && Math.abs(a.g - b.g) < 0.004 && Math.abs(a.b - b.b) < 0.004
            && Math.abs(a.a - b.a) < 0.004;
    }

    function child(item, name) {
        return findChild(item, name);
    }

    function test_gradientButtonLooks_data() {
        return [
            { tag: "enabled", enabled: true, loading: false, accent: true, title: true, titleColor: ColorTokens.white },
            { tag: "enabled, loading", enabled: true, loading: true, accent: false, title: false },
            { tag: "disabled", enabled: false, loading: false, accent: false, title: true, titleColor: ColorTokens.lightGray },
            { tag: "disabled, loading", enabled: false, loading: true, accent: false, title: false },
        ];
    }

    function test_gradientButtonLooks(data) {
        const button = createTemporaryObject(gradientButton, testCase, { enabled: data.enabled, isLoading: data.loading });
        compare(button.showsAccent, data.accent);
        const title = child(button, "title");
        tryCompare(title, "opacity", data.title ? 1 : 0);
        compare(child(button, "wave").running, data.loading);
        if (data.title)
            tryVerify(() => sameColor(title.color, data.titleColor));
        // The caller's enabled flag is not changed by loading.
        compare(button.enabled, data.enabled);
    }

    function test_gradientButtonRunsOnlyWhenEnabledAndNotLoading_data() {
        return [
            { tag: "enabled", enabled: true, loading: false, runs: 1 },
            { tag: "loading", enabled: true, loading: true, runs: 0 },
            { tag: "disabled", enabled: false, loading: false, runs: 0 },
        ];
    }

    function test_gradientButtonRunsOnlyWhenEnabledAndNotLoading(data) {
        const button = createTemporaryObject(gradientButton, testCase, { enabled: data.enabled, isLoading: data.loading });
        const spy = createTemporaryObject(triggers, testCase, { target: button });
        mouseClick(button);
        compare(spy.count, data.runs);
        button.forceActiveFocus(Qt.TabFocusReason);
        keyClick(Qt.Key_Space);
        compare(spy.count, 2 * data.runs);
    }

    function test_secondPressOnALoadingButtonDoesNotRunAgain() {
        const button = createTemporaryObject(gradientButton, testCase);
        const spy = createTemporaryObject(triggers, testCase, { target: button });
        button.triggered.connect(() => button.isLoading = true);
        mouseClick(button);
        mouseClick(button);
        button.trigger();
        compare(spy.count, 1);
        button.isLoading = false;
        mouseClick(button);
        compare(spy.count, 2);
    }

    function test_flatButton() {
        const button = createTemporaryObject(flatButton, testCase);
        const spy = createTemporaryObject(triggers, testCase, { target: button });
        verify(sameColor(button.contentItem.color, ColorTokens.white));
        mouseClick(button);
        compare(spy.count, 1);
        button.enabled = false;
        verify(sameColor(button.contentItem.color, ColorTokens.secondaryText));
        mouseClick(button);
        compare(spy.count, 1);
    }

    function test_borderedButtonFills_data() {
        return [
            { tag: "light", theme: ButtonTheme.Lightbackground, enabled: true, fill: Qt.rgba(1, 1, 1, 0.15) },
            { tag: "dark", theme: ButtonTheme.Darkbackground, enabled: true, fill: Qt.rgba(0.05, 0.07, 0.09, 1) },
            { tag: "light disabled", theme: ButtonTheme.Lightbackground, enabled: false, fill: Qt.rgba(0.18, 0.18, 0.19, 1) },
            { tag: "dark disabled", theme: ButtonTheme.Darkbackground, enabled: false, fill: Qt.rgba(0.18, 0.18, 0.19, 1) },
        ];
    }

    function test_borderedButtonFills(data) {
        const button = createTemporaryObject(borderedButton, testCase, { theme: data.theme, enabled: data.enabled });
        const fill = button.enabled ? button.enabledBackground : button.disabledBackground;
        verify(Qt.colorEqual(fill, data.fill), fill);
        verify(Qt.colorEqual(button.foreground, data.enabled ? Qt.rgba(1, 1, 1, 0.9) : Qt.rgba(0.52, 0.53, 0.53, 1)));
    }

    function test_roundedButtonTurnsOnlyAfterAChangeToTrue() {
        const button = createTemporaryObject(roundedButton, testCase, { isAnimating: true });
        const icon = child(button, "icon");
        TestSupport.advance(Motion.refreshStep);
        compare(button.buttonRotation, 0, "appeared turning: stands upright");
        compare(icon.rotation, 0);

        button.isAnimating = false;
        button.isAnimating = true;
        TestSupport.advance(Motion.refreshStep);
        fuzzyCompare(button.buttonRotation, 360 * Motion.refreshStep / 5000, 1e-9, "one step of a 5 s turn");
        verify(icon.rotation > 0);

        button.isAnimating = false;
        compare(button.buttonRotation, 0, "snaps upright at once");
        compare(icon.rotation, 0);
    }

    // The turn moves on the clock's steps, only while the button can be seen, and stands upright
    // after 30 turns.
    function test_roundedButtonTurnsInStepsWhileRunning() {
        const button = createTemporaryObject(roundedButton, testCase);
        button.isAnimating = true;
        TestSupport.advance(1500);
        fuzzyCompare(button.buttonRotation, 108, 1e-9);

        button.running = false;
        TestSupport.advance(5000);
        fuzzyCompare(button.buttonRotation, 108, 1e-9, "hidden: nothing moves");
        compare(child(button, "steps").running, false);

        button.running = true;
        TestSupport.advance(30 * 5000 - 1500 - Motion.refreshStep);
        verify(button.buttonRotation > 350, "the last step of the 30th turn");
        TestSupport.advance(Motion.refreshStep);
        compare(button.buttonRotation, 0, "30 turns done: upright");
        TestSupport.advance(5000);
        compare(button.buttonRotation, 0);
    }
}
