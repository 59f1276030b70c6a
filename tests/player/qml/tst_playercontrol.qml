import QtQuick
import QtTest
import Sonvale.Player
import Sonvale.Test

// The playback control: its three faces, the feedback buttons, R, and the volume drag over the whole
// square, buttons included.
Item {
    id: scene
    width: 300
    height: 300

    FakePlayerModel { id: fake }

    PlayerControlView {
        id: control
        vm: fake
        width: 300
    }

    TestCase {
        name: "PlayerControl"
        when: windowShown

        function init() {
            fake.reset()
            fake.canShowControls = true
            fake.isPaused = false
            fake.isCrossfading = false
            TestSupport.advance(1000)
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
                { tag: "hidden", controls: false, paused: false, crossfading: false, play: false, stop: false },
                { tag: "paused", controls: true, paused: true, crossfading: false, play: true, stop: false },
                { tag: "playing", controls: true, paused: false, crossfading: false, play: false, stop: true },
                { tag: "crossfading", controls: true, paused: false, crossfading: true, play: false, stop: false },
            ]
        }
        function test_faces(data) {
            fake.canShowControls = data.controls
            fake.isPaused = data.paused
            fake.isCrossfading = data.crossfading
            compare(visibleButton("Play") !== null, data.play)
            compare(visibleButton("Stop") !== null, data.stop)
            compare(control.refreshAvailable, data.controls && !data.paused && !data.crossfading)
        }

        function test_aClickPlaysOncePerPress() {
            fake.isPaused = true
            mouseClick(control, 150, 150)
            mouseClick(control, 150, 150) // still pressed: ignored
            compare(fake.calls, ["play"])
            TestSupport.advance(300)
            mouseClick(control, 150, 150)
            compare(fake.calls, ["play", "play"])
            compare(fake.drags.length, 0)
        }

        function test_rRefreshesOnlyWhileTheButtonCanBeUsed_data() {
            return [
                { tag: "playing", paused: false, crossfading: false, calls: ["refresh"] },
                { tag: "paused", paused: true, crossfading: false, calls: [] },
                { tag: "crossfading", paused: false, crossfading: true, calls: [] },
            ]
        }
        function test_rRefreshesOnlyWhileTheButtonCanBeUsed(data) {
            fake.isPaused = data.paused
            fake.isCrossfading = data.crossfading
            control.forceActiveFocus()
            keyClick(Qt.Key_R)
            compare(fake.calls, data.calls)
        }

        // Starting on the stop button: the first step measures from the press, later ones from the
        // last step; the button is not pressed; the end is reported once.
        function test_theDragStartsAfterTenPointsAndWorksOverTheButtons() {
            mousePress(control, 100, 150)
            mouseMove(control, 100, 145, -1, Qt.LeftButton)
            compare(fake.drags.length, 0) // within the first 10 points
            mouseMove(control, 100, 130, -1, Qt.LeftButton)
            mouseMove(control, 100, 90, -1, Qt.LeftButton)
            verify(fake.drags.length >= 2)
            compare(fake.drags[0][0], 150)
            compare(fake.drags[0][2], 300)
            compare(fake.drags[fake.drags.length - 1][1], 90)
            mouseRelease(control, 100, 90)
            compare(fake.calls, ["endVolumeDrag"]) // and no stop
        }

        function test_theDragWorksWithTheControlsHidden() {
            fake.canShowControls = false
            mouseDrag(control, 150, 250, 0, -100)
            verify(fake.drags.length >= 1)
            compare(fake.calls, ["endVolumeDrag"])
        }
    }
}
