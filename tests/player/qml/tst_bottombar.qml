import QtQuick
import QtTest
import Sonvale.Player
import Sonvale.Test

// The bottom bar: dimmed and deaf while paused or crossfading, L/M/T, the icons that follow what
// plays, and the countdown under the timer.
Item {
    id: scene
    width: 500
    height: 200

    FakePlayerModel { id: fake }

    PlayerBottomBarView {
        id: bar
        vm: fake
        anchors.centerIn: parent
    }

    TestCase {
        name: "PlayerBottomBar"
        when: windowShown

        function init() {
            fake.reset()
            fake.isPaused = false
            fake.isCrossfading = false
            fake.showLayers = false
            fake.layerVolume = 0
            fake.pulseActive = false
            fake.countdownText = ""
            TestSupport.advance(1000)
            bar.forceActiveFocus()
        }

        function test_states_data() {
            return [
                { tag: "playing", paused: false, crossfading: false, opacity: 0.7, calls: ["layers", "mixer", "timer"] },
                { tag: "paused", paused: true, crossfading: false, opacity: 0.3, calls: [] },
                { tag: "crossfading", paused: false, crossfading: true, opacity: 0.3, calls: [] },
            ]
        }
        function test_states(data) {
            fake.isPaused = data.paused
            fake.isCrossfading = data.crossfading
            tryCompare(bar, "opacity", data.opacity)
            compare(bar.enabled, !data.paused && !data.crossfading)
            keyClick(Qt.Key_L)
            keyClick(Qt.Key_M)
            keyClick(Qt.Key_T)
            compare(fake.calls, data.calls)
            TestSupport.advance(300) // the mixer button springs back
            mouseClick(bar.mixerButton)
            compare(fake.calls, data.calls.length ? data.calls.concat(["mixer"]) : [])
        }

        function test_theOpenLayerPanelTakesTheLayersButtonOnly() {
            fake.showLayers = true
            keyClick(Qt.Key_L)
            mouseClick(bar.layersButton)
            keyClick(Qt.Key_M)
            keyClick(Qt.Key_T)
            compare(fake.calls, ["mixer", "timer"])
        }

        function test_iconsFollowWhatPlays() {
            compare(bar.layersButton.imageName, "Layers")
            fake.layerVolume = 0.4
            compare(bar.layersButton.imageName, "Layers.fill")
            compare(bar.children[0].children[0].imageName, "pulseImage")
            fake.pulseActive = true
            compare(bar.children[0].children[0].imageName, "pulseImageSelected")
        }

        function test_theTimerShowsTheCountdown() {
            verify(!bar.timerButton.counting)
            fake.countdownText = "04:59"
            verify(bar.timerButton.counting)
        }
    }
}
