import QtQuick
import Sonvale.DesignSystem

// A flat horizontal bar that shows a fraction 0..1 as a filled leading part; a click or drag anywhere
// on it sets the fraction from the pointer's horizontal place (clamped, single precision), also when
// the pointer has left the bar. No knob, steps or labels. Disabled, it ignores the pointer.
Item {
    id: root

    property real value: 0
    property real radius: 7.5
    // Kept with the slider; it does not change the drawing.
    property real resizingFactor: 1
    property color background: ColorTokens.sliderTrack
    property color foreground: ColorTokens.white

    readonly property real shownValue: isFinite(value) ? Math.max(0, Math.min(1, value)) : 0

    signal moved()

    implicitWidth: Sizes.illustration
    implicitHeight: Sizes.sliderHeight
    Accessible.role: Accessible.Slider
    Accessible.name: Strings.localized("a11y:volume")

    function setFromPointer(x) {
        if (!(width > 0) || !root.enabled)
            return;
        value = Math.fround(Math.max(0, Math.min(1, x / width)));
        moved();
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.background
    }

    Item {
        objectName: "fill"
        width: root.shownValue * root.width
        height: root.height
        clip: true

        Rectangle {
            width: root.width
            height: root.height
            radius: root.radius
            color: root.foreground
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        preventStealing: true
        onPressed: (mouse) => root.setFromPointer(mouse.x)
        onPositionChanged: (mouse) => root.setFromPointer(mouse.x)
    }
}
