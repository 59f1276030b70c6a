import QtQuick
import QtQuick.Shapes
import Sonvale.DesignSystem
import Sonvale.Player

// The band of soft waves: main (white), layer (the first selected layer's colour) and weather (cyan);
// each moves while playing and stands while paused, the louder the more opaque. Only while visible.
Item {
    id: root
    property bool active: visible
    implicitHeight: 100
    SoundWavesModel { id: model }
    opacity: model.isPaused ? 0.5 : 1.0
    Behavior on opacity { NumberAnimation { duration: Motion.fade } }

    component Wave: Shape {
        id: wave
        property color color
        property real duration: 1.5
        property SoundWavesModel waves
        property bool moving: false
        property var ys: []
        property var shown: []
        anchors.fill: parent
        function regenerate() { ys = waves ? waves.generateYValues(0.25, 5, 0.7, height) : [] }
        Component.onCompleted: { regenerate(); shown = ys }
        onHeightChanged: { regenerate(); shown = ys }
        Timer {
            interval: wave.duration * 1000; repeat: true
            running: wave.moving && wave.visible
            onTriggered: { wave.regenerate(); morph.restart() }
        }
        property real t: 1
        NumberAnimation { id: morph; target: wave; property: "t"; from: 0; to: 1; duration: wave.duration * 1000; easing.type: Motion.easeInOut
            onStarted: wave.from = wave.shown.slice(); onFinished: wave.shown = wave.ys }
        property var from: []
        function yAt(i) { const a = from[i] !== undefined && morph.running ? from[i] : (shown[i] || 0); const b = ys[i] || 0; return morph.running ? a + (b - a) * t : (shown[i] || 0) }
        ShapePath {
            fillColor: Qt.rgba(wave.color.r, wave.color.g, wave.color.b, 0.5)
            strokeColor: "transparent"
            startX: 0; startY: wave.height * 0.55
            PathCubic { x: wave.width * 0.2; y: wave.yAt(0); control1X: wave.width * 0.08; control1Y: wave.height * 0.55; control2X: wave.width * 0.12; control2Y: wave.yAt(0) }
            PathCubic { x: wave.width * 0.4; y: wave.yAt(1); control1X: wave.width * 0.28; control1Y: wave.yAt(0); control2X: wave.width * 0.32; control2Y: wave.yAt(1) }
            PathCubic { x: wave.width * 0.6; y: wave.yAt(2); control1X: wave.width * 0.48; control1Y: wave.yAt(1); control2X: wave.width * 0.52; control2Y: wave.yAt(2) }
            PathCubic { x: wave.width * 0.8; y: wave.yAt(3); control1X: wave.width * 0.68; control1Y: wave.yAt(2); control2X: wave.width * 0.72; control2Y: wave.yAt(3) }
            PathCubic { x: wave.width; y: wave.yAt(4); control1X: wave.width * 0.88; control1Y: wave.yAt(3); control2X: wave.width * 0.92; control2Y: wave.yAt(4) }
            PathLine { x: wave.width; y: wave.height }
            PathLine { x: 0; y: wave.height }
        }
    }

    Item {
        anchors.fill: parent
        readonly property bool moving: root.active && !model.isPaused
        Wave { waves: model; moving: parent.moving; visible: model.weatherVolume > 0 && model.weatherEnabled; color: ColorTokens.weatherWave; duration: 10.5; opacity: model.waveOpacity(model.weatherVolume) }
        Wave { waves: model; moving: parent.moving; visible: model.layerVolume > 0; color: model.layerColor; duration: 2.0; opacity: model.waveOpacity(model.layerVolume) }
        Wave { waves: model; moving: parent.moving; color: ColorTokens.white; duration: 1.5; opacity: model.waveOpacity(model.mainVolume) }
    }
}
