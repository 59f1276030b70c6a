import QtQuick
import QtTest
import Sonvale.Test

// What the Qt Quick tests share: an item found by name, a picture of an item once it stands still,
// the hand-moved clock moved until something holds, and the witnesses a "nothing happens" check waits
// for (a full turn of the event loop, an animation step) instead of a guessed time.
TestCase {
    id: testCase

    // Put before each picture's name ("signin-", "shell-").
    property string picturePrefix: ""

    // The first item named `name` in the visual tree under `item`, `item` itself included.
    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const children = item.children || []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Moves the hand-moved clock 100 ms at a time until `condition` holds.
    function advanceUntil(condition, message) {
        tryVerify(() => { TestSupport.advance(100); return condition() }, 20000, message)
    }

    // Returns once the event loop has run everything queued before the call, calls put off with
    // Qt.callLater among them.
    function nextTurn() {
        const turn = { done: false }
        Qt.callLater(() => { turn.done = true })
        tryVerify(() => turn.done, 5000, "the event loop turned")
    }

    Component {
        id: stepWitness
        Item {
            property alias running: move.running
            NumberAnimation on x { id: move; from: 0; to: 100000; duration: 100000 }
        }
    }

    // Returns once the animations have taken a step: one started now has moved, so any that was
    // already running has moved by then as well.
    function animationStep() {
        const witness = createTemporaryObject(stepWitness, testCase)
        tryVerify(() => witness.x > 0, 5000, "an animation step ran")
        witness.running = false
    }

    // `item` as drawn once it stands still: drawn again and again until two pictures in a row are
    // equal or no new frame comes; a picture that never stands still (a spinner) is taken after 40
    // frames.
    function stillPicture(item) {
        let last = grabImage(item)
        for (let frame = 0; frame < 40; ++frame) {
            if (!waitForRendering(item, 100))
                break
            const next = grabImage(item)
            if (next.equals(last))
                break
            last = next
        }
        return last
    }

    // Saves the still picture of `item` as `picturePrefix + name` in the run's screenshots folder,
    // when the run keeps pictures.
    function shot(item, name) {
        if (TestSupport.screenshotDir.length === 0)
            return
        stillPicture(item).save(TestSupport.screenshotDir + "/" + picturePrefix + name + ".png")
    }
}
