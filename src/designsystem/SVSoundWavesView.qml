import QtQuick
import QtQuick.Shapes
import QtQuick.Window
import Sonvale.DesignSystem

// The band of soft waves: main (white), layer (`color2`) and weather (cyan), back to front. Each moves
// while playing and stands while paused, the louder the more opaque, and all of them fade out towards
// the bottom edge. The caller gives the volumes; the waves move only while `active` and the window can
// be seen.
Item {
    id: root
    property real mainVolume: 0
    property real layerVolume: 0
    property real weatherVolume: 0
    property bool weatherShown: false
    property color color2: ColorTokens.white
    property bool isPaused: false
    property bool active: visible
    implicitHeight: Sizes.band
    opacity: isPaused ? 0.5 : 1.0
    Behavior on opacity { NumberAnimation { duration: Motion.fade } }

    // One wave: five points that move to new random heights every `duration` seconds, the filled area
    // from the wave line to the bottom edge shaded from the wave's colour at half strength to clear.
    // The morph from one set of heights to the next advances a step at a time (Motion.waveStep).
    component Wave: Shape {
        id: wave
        property color color
        property real duration: 1.5
        property bool moving: false
        property var ys: []
        property var from: []
        // How far the current morph from `from` to `ys` has come, 0 to 1, and that on its curve.
        property real t: 1
        readonly property real eased: t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2
        readonly property int waveCount: 5
        readonly property real amplitude: 0.25
        readonly property real verticalPosition: 0.7
        readonly property real baseY: height - height * verticalPosition + height * amplitude

        function regenerate() { ys = DesignMath.generateYValues(amplitude, waveCount, verticalPosition, height) }
        function yAt(i) {
            const b = ys[i] !== undefined ? ys[i] : baseY;
            if (t >= 1)
                return b;
            const a = from[i] !== undefined ? from[i] : baseY;
            return a + (b - a) * eased;
        }
        // One step: a finished morph starts the next one from where the wave stands.
        function advance(ms) {
            if (t >= 1) {
                const here = [];
                for (let i = 0; i < waveCount; ++i)
                    here.push(yAt(i));
                from = here;
                regenerate();
                t = 0;
            }
            t = Math.min(1, t + ms / (duration * 1000));
        }

        anchors.fill: parent
        Component.onCompleted: regenerate()
        onHeightChanged: { regenerate(); t = 1 }

        ClockTimer {
            interval: Motion.waveStep
            repeat: true
            running: wave.moving && wave.visible
            onTriggered: wave.advance(interval)
        }

        ShapePath {
            id: outline
            readonly property real step: wave.width / wave.waveCount
            readonly property real c: step / 2.5
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0; y1: 0; x2: 0; y2: wave.height
                GradientStop { position: 0; color: Qt.rgba(wave.color.r, wave.color.g, wave.color.b, 0.5) }
                GradientStop { position: 1; color: Qt.rgba(wave.color.r, wave.color.g, wave.color.b, 0) }
            }
            startX: 0; startY: wave.baseY
            PathCubic { x: 1 * outline.step; y: wave.yAt(0); control1X: 0 * outline.step + outline.c; control1Y: wave.baseY; control2X: 1 * outline.step - outline.c; control2Y: wave.yAt(0) }
            PathCubic { x: 2 * outline.step; y: wave.yAt(1); control1X: 1 * outline.step + outline.c; control1Y: wave.yAt(0); control2X: 2 * outline.step - outline.c; control2Y: wave.yAt(1) }
            PathCubic { x: 3 * outline.step; y: wave.yAt(2); control1X: 2 * outline.step + outline.c; control1Y: wave.yAt(1); control2X: 3 * outline.step - outline.c; control2Y: wave.yAt(2) }
            PathCubic { x: 4 * outline.step; y: wave.yAt(3); control1X: 3 * outline.step + outline.c; control1Y: wave.yAt(2); control2X: 4 * outline.step - outline.c; control2Y: wave.yAt(3) }
            PathCubic { x: wave.width; y: wave.yAt(4); control1X: 4 * outline.step + outline.c; control1Y: wave.yAt(3); control2X: wave.width - outline.c; control2Y: wave.yAt(4) }
            PathLine { x: wave.width; y: wave.height }
            PathLine { x: 0; y: wave.height }
        }
    }

    WindowExposure {
        id: exposure
        window: root.Window.window
    }

    Item {
        id: stack
        anchors.fill: parent
        readonly property bool moving: root.active && exposure.exposed && !root.isPaused
        Wave {
            objectName: "weatherWave"
            moving: stack.moving
            visible: root.weatherVolume > 0 && root.weatherShown
            color: ColorTokens.weatherWave
            duration: 10.5
            opacity: DesignMath.waveOpacity(root.weatherVolume)
        }
        Wave {
            objectName: "layerWave"
            moving: stack.moving
            visible: root.layerVolume > 0
            color: root.color2
            duration: 2.0
            opacity: DesignMath.waveOpacity(root.layerVolume)
        }
        Wave {
            objectName: "mainWave"
            moving: stack.moving
            color: ColorTokens.white
            duration: 1.5
            opacity: DesignMath.waveOpacity(root.mainVolume)
        }
    }
}
