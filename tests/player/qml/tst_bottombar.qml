import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Player
import Sonvale.Test

// The bottom bar over the real model: dimmed and deaf while paused or crossfading, L/M/T open the
// panels, the icons that follow what plays, and the countdown under the timer.
Item {
    id: scene
    width: 500
    height: 200

    Component {
        id: screenPart
        Item {
            property alias model: model
            property alias bar: bar
            anchors.fill: parent
            PlayerViewModel { id: model }
            PlayerBottomBarView { id: bar; vm: model; anchors.centerIn: parent }
        }
    }

    PlayerTestCase {
        name: "PlayerBottomBar"

        property PlayerViewModel model
        property PlayerBottomBarView bar

        function make(paused, crossfading) {
            preparePlayer()
            const part = createTemporaryObject(screenPart, scene)
            model = part.model
            bar = part.bar
            setPaused(model, paused)
            TestPlayer.setCrossfading(crossfading)
            TestSupport.advance(1000)
            bar.forceActiveFocus()
        }

        function cleanup() {
            TestPlayer.setCrossfading(false)
            TestPlayer.setPulseVolume(0)
        }

        function phase(panel) { return model.panels.phases[panel] }

        function test_states_data() {
            return [
                { tag: "playing", paused: false, crossfading: false, opacity: 0.7 },
                { tag: "paused", paused: true, crossfading: false, opacity: 0.3 },
                { tag: "crossfading", paused: false, crossfading: true, opacity: 0.3 },
            ]
        }
        function test_states(data) {
            make(data.paused, data.crossfading)
            const active = !data.paused && !data.crossfading
            tryCompare(bar, "opacity", data.opacity)
            compare(bar.enabled, active)
            const opened = active ? PlayerPanels.Opening : PlayerPanels.Closed
            keyClick(Qt.Key_L)
            compare(phase(PlayerPanels.Layers), opened)
            keyClick(Qt.Key_M)
            compare(phase(PlayerPanels.Mixer), opened)
            keyClick(Qt.Key_T)
            compare(phase(PlayerPanels.Timer), opened)
            TestSupport.advance(300) // the timer button springs back
            mouseClick(bar.timerButton) // a second press closes it again
            compare(phase(PlayerPanels.Timer), PlayerPanels.Closed)
        }

        // The dimming takes the clock's steps, not the display's frames: three steps over the fade.
        function test_theDimmingMovesOnTheClocksSteps() {
            make(false, false)
            compare(bar.opacity, 0.7)
            TestPlayer.setCrossfading(true)
            compare(bar.opacity, 0.7) // nothing moves before the clock's first step
            TestSupport.advance(Motion.refreshStep)
            fuzzyCompare(bar.opacity, 0.7 - 0.4 * Motion.refreshStep / Motion.fade, 1e-6)
            TestSupport.advance(2 * Motion.refreshStep)
            compare(bar.opacity, 0.3)
            // Back half-way through: from where it stands.
            TestPlayer.setCrossfading(false)
            TestSupport.advance(Motion.refreshStep)
            TestPlayer.setCrossfading(true)
            const from = bar.opacity
            verify(from > 0.3 && from < 0.7)
            TestSupport.advance(3 * Motion.refreshStep)
            compare(bar.opacity, 0.3)
        }

        // Where the screen cannot be seen the dimming lands at once and no step is taken.
        function test_anUnseenBarDimsWithoutSteps() {
            make(false, false)
            bar.animating = false
            TestPlayer.setCrossfading(true)
            compare(bar.opacity, 0.3)
            TestPlayer.setCrossfading(false)
            compare(bar.opacity, 0.7)
            bar.animating = true
            TestPlayer.setCrossfading(true)
            compare(bar.opacity, 0.7)
            TestSupport.advance(3 * Motion.refreshStep)
            compare(bar.opacity, 0.3)
        }

        function test_theOpenLayerPanelTakesTheLayersButtonOnly() {
            make(false, false)
            model.openLayers()
            keyClick(Qt.Key_L)
            mouseClick(bar.layersButton)
            compare(phase(PlayerPanels.Layers), PlayerPanels.Opening) // not closed by the bar
            // One panel at a time: the mixer takes the layers' place, the timer the mixer's.
            keyClick(Qt.Key_M)
            compare(phase(PlayerPanels.Mixer), PlayerPanels.Opening)
            compare(phase(PlayerPanels.Layers), PlayerPanels.Closing)
            keyClick(Qt.Key_T)
            compare(phase(PlayerPanels.Timer), PlayerPanels.Opening)
            compare(phase(PlayerPanels.Mixer), PlayerPanels.Closed)
        }

        function test_iconsFollowWhatPlays() {
            make(false, false)
            compare(bar.layersButton.imageName, "Layers")
            compare(bar.children[0].children[0].imageName, "pulseImage")
            TestPlayer.setPulseVolume(0.5)
            compare(bar.children[0].children[0].imageName, "pulseImageSelected")
            TestPlayer.setPulseVolume(0)
            compare(bar.children[0].children[0].imageName, "pulseImage")
        }

        function test_theTimerShowsTheCountdown() {
            make(false, false)
            verify(!bar.timerButton.counting)
            model.sleepTimer.startSleepTimer(300)
            TestSupport.advance(100)
            compare(model.sleepTimer.countdownText, "04:59")
            verify(bar.timerButton.counting)
            model.sleepTimer.cancelSleepTimer()
            verify(!bar.timerButton.counting)
        }
    }
}
