import QtQuick
import Sonvale.DesignSystem

// A volume slider of the panels: the design system's bar, reachable with Tab, set with the arrow keys
// in steps of 5 %, Home and End. `moved` reports the listener's value; `value` follows its binding
// again after each move, so the bar shows what the player took.
SVHSlider {
    id: slider

    property real shownVolume: 0
    property string name
    signal volumeMoved(real volume)

    value: shownVolume
    radius: Sizes.sliderHeight / 2
    resizingFactor: 1.3
    implicitHeight: Sizes.sliderHeight
    activeFocusOnTab: enabled
    Accessible.name: name
    Accessible.onIncreaseAction: step(0.05)
    Accessible.onDecreaseAction: step(-0.05)

    function report(v) {
        volumeMoved(v)
        value = Qt.binding(() => slider.shownVolume)
    }
    function step(delta) {
        if (!enabled)
            return
        report(Math.fround(Math.max(0, Math.min(1, shownVolume + delta))))
    }

    onMoved: report(value)
    Keys.onLeftPressed: step(-0.05)
    Keys.onRightPressed: step(0.05)
    Keys.onDownPressed: step(-0.05)
    Keys.onUpPressed: step(0.05)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Home) { step(-1); event.accepted = true }
        else if (event.key === Qt.Key_End) { step(1); event.accepted = true }
    }

    FocusRing {
        visible: slider.activeFocus
        cornerRadius: slider.radius
    }
}
