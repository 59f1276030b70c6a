import QtQuick

// Stands for the player screen's model: the state the controls read, and a log of what they call.
QtObject {
    property bool canShowControls: true
    property bool isPaused: false
    property bool isCrossfading: false
    property bool showLayers: false
    property bool pulseActive: false
    property real layerVolume: 0
    property string countdownText: ""
    property var calls: []
    property var drags: []

    function log(name) { calls = calls.concat([name]) }
    function play() { log("play") }
    function stop() { log("stop") }
    function refresh() { log("refresh") }
    function dragVolume(startY, currentY, height) { drags = drags.concat([[startY, currentY, height]]); return true }
    function endVolumeDrag() { log("endVolumeDrag") }
    function openLayers() { log("layers") }
    function openMixer() { log("mixer") }
    function openTimer() { log("timer") }
    function openPulse() { log("pulse") }
    function reset() { calls = []; drags = [] }
}
