import QtQuick
import QtTest
import Sonvale.DesignSystem
import Sonvale.Player
import Sonvale.Test

// The playback control over the real model: its three faces, the feedback buttons, R, and the volume
// drag over the whole square, buttons included. Each test makes a model of its own (a new screen shows
// no controls until its start-up action ran) and brings the shared player into the state it needs.
Item {
    id: scene
    width: 300
    height: 300

    Component {
        id: screenPart
        Item {
            property alias model: model
            property alias control: control
            width: 300
            height: 300
            PlayerViewModel { id: model }
            PlayerControlView { id: control; vm: model; width: 300 }
        }
    }

    PlayerTestCase {
        name: "PlayerControl"

        property PlayerViewModel model
        property PlayerControlView control

        // A model over the shared player in the state asked for.
        function make(controls, paused, crossfading) {
            preparePlayer()
            const part = createTemporaryObject(screenPart, scene)
            model = part.model
            control = part.control
            setPaused(model, true)
            if (controls) {
                TestPlayer.showControls() // the start-up action: it starts playback
                advanceUntil(() => model.canShowControls && !model.isPaused)
            }
            setPaused(model, paused)
            TestPlayer.setCrossfading(crossfading)
            TestSupport.advance(1000) // the buttons spring back
        }

        function cleanup() {
            TestPlayer.setCrossfading(false)
        }

        function visibleButton(name) {
            const found = []
            function walk(item) {
                for (let i = 0; i < item.children.length; ++i) {
                    const child = item.children[i]
                    if (child.accessibleName === name && child.visible && child.parent.visible)
                        found.push(child)
                    walk(child)
                }
            }
            walk(control)
            return found.length ? found[0] : null
        }

        function test_faces_data() {
            return [
                { tag: "hidden", controls: false, paused: true, crossfading: false, play: false, stop: false },
                { tag: "paused", controls: true, paused: true, crossfading: false, play: true, stop: false },
                { tag: "playing", controls: true, paused: false, crossfading: false, play: false, stop: true },
                { tag: "crossfading", controls: true, paused: false, crossfading: true, play: false, stop: false },
            ]
        }
        function test_faces(data) {
            make(data.controls, data.paused, data.crossfading)
            compare(visibleButton("Play") !== null, data.play)
            compare(visibleButton("Stop") !== null, data.stop)
            compare(control.refreshAvailable, data.controls && !data.paused && !data.crossfading)
        }

        // Two clicks within the button's 0.3 s: one play. A second one would toggle the music off again.
        function test_aClickPlaysOncePerPress() {
            make(true, true, false)
            mouseClick(control, 150, 150)
            mouseClick(control, 150, 150) // still pressed: ignored
            advanceUntil(() => !model.isPaused)
            TestSupport.advance(1000)
            verify(!model.isPaused)
            verify(!model.isPressingVolume)
        }

        function test_rRefreshesOnlyWhileTheButtonCanBeUsed_data() {
            return [
                { tag: "playing", paused: false, crossfading: false, opens: true },
                { tag: "paused", paused: true, crossfading: false, opens: false },
                { tag: "crossfading", paused: false, crossfading: true, opens: false },
            ]
        }
        function test_rRefreshesOnlyWhileTheButtonCanBeUsed(data) {
            make(true, data.paused, data.crossfading)
            control.forceActiveFocus()
            keyClick(Qt.Key_R)
            compare(model.panels.phases[PlayerPanels.Refresh] !== PlayerPanels.Closed, data.opens)
        }

        // Starting on the stop button: the first step measures from the press, later ones from the
        // last step; the button is not pressed; the end is reported once.
        function test_theDragStartsAfterTenPointsAndWorksOverTheButtons() {
            make(true, false, false)
            TestPlayer.setMainVolume(0.2)
            mousePress(control, 100, 150)
            mouseMove(control, 100, 145, -1, Qt.LeftButton)
            verify(!model.isPressingVolume) // within the first 10 points
            fuzzyCompare(model.mainVolume, 0.2, 0.001)
            mouseMove(control, 100, 130, -1, Qt.LeftButton)
            mouseMove(control, 100, 90, -1, Qt.LeftButton)
            verify(model.isPressingVolume)
            // 60 points up a 300-point control: a fifth more.
            fuzzyCompare(model.mainVolume, 0.4, 0.005)
            verify(model.persantageVolume === "40%" || model.persantageVolume === "39%")
            mouseRelease(control, 100, 90)
            verify(!model.isPressingVolume)
            TestSupport.advance(1000)
            verify(!model.isPaused) // and no stop
        }

        // While crossfading the refresh symbol turns and flashes on the clock's steps, and only while
        // the screen can be seen. The flash is the symbol's colour: the button itself stays opaque (a
        // translucent item's glyph is blended on worker threads at every step).
        function test_theRefreshSymbolFlashesOnStepsWhileShown() {
            make(true, false, false)
            const refresh = find(control, "refreshButton")
            compare(refresh.symbolOpacity, 0.5)
            TestPlayer.setCrossfading(true)
            TestSupport.advance(Motion.refreshFlash)
            fuzzyCompare(refresh.symbolOpacity, 0.8, 1e-6, "the top of the flash")
            compare(refresh.opacity, 1)
            TestSupport.advance(Motion.refreshFlash / 2)
            fuzzyCompare(refresh.symbolOpacity, 0.65, 1e-6, "half-way down")
            const turned = refresh.buttonRotation
            verify(turned > 0)

            control.animating = false
            TestSupport.advance(Motion.refreshFlash / 2)
            fuzzyCompare(refresh.symbolOpacity, 0.65, 1e-6, "hidden: the flash stands")
            compare(refresh.buttonRotation, turned, "hidden: the turn stands")
            control.animating = true
            TestSupport.advance(Motion.refreshFlash / 2)
            fuzzyCompare(refresh.symbolOpacity, 0.5, 1e-6)

            TestPlayer.setCrossfading(false)
            compare(refresh.symbolOpacity, 0.5)
            compare(refresh.buttonRotation, 0)
        }

        function test_theDragWorksWithTheControlsHidden() {
            make(false, true, false)
            TestPlayer.setMainVolume(0.2)
            mouseDrag(control, 150, 250, 0, -100)
            verify(model.mainVolume > 0.4)
            verify(!model.isPressingVolume)
        }
    }
}
