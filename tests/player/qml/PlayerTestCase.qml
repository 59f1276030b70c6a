import QtQuick
import Sonvale.Player
import Sonvale.Test

// The player controls' test case: one shared player behind every model a test makes, brought into the
// state a test asks for on the hand-moved clock.
SonvaleTestCase {
    when: windowShown

    // The shared player ready to play, not crossfading.
    function preparePlayer() {
        TestPlayer.setCrossfading(false)
        if (!TestPlayer.isReady()) {
            TestPlayer.prepare()
            advanceUntil(() => !TestPlayer.busy && TestPlayer.isReady())
        }
    }

    // The sound paused or playing, as `model` tells it.
    function setPaused(model, paused) {
        if (paused && !model.isPaused) {
            TestPlayer.pause()
            advanceUntil(() => model.isPaused)
        }
        if (!paused && model.isPaused) {
            TestPlayer.play()
            advanceUntil(() => !model.isPaused)
        }
    }
}
