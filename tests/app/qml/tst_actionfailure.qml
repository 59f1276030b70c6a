import QtQuick
import QtTest
import Sonvale.App
import Sonvale.DesignSystem
import Sonvale.Test

// The audio-device change notice: its one control runs the action on every click; the wave shows
// only while loading.
SonvaleTestCase {
    id: testCase
    name: "ActionFailureView"
    width: 500
    height: 800
    visible: true
    when: windowShown
    picturePrefix: "shell-"

    Component {
        id: noticeComponent
        SVActionFailureView { width: 500; height: 800 }
    }
    Component { id: spyComponent; SignalSpy {} }

    function test_theControlRunsTheActionOnEveryClick() {
        const notice = createTemporaryObject(noticeComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: notice, signalName: "action" })
        const play = findChild(notice, "failurePlayButton")
        verify(play.visible)
        compare(findChild(notice, "failureWave").visible, false)
        shot(notice, "action-failure")
        mouseClick(play)
        mouseClick(play)
        compare(spy.count, 2)
    }

    function test_theWaveShowsWhileLoading() {
        const notice = createTemporaryObject(noticeComponent, testCase, { isLoading: true })
        const wave = findChild(notice, "failureWave")
        tryCompare(wave, "opacity", 1)
        tryVerify(() => wave.time > 0.4, 5000, "the rings have grown")
        verify(wave.visible)
        // 30 points above the bottom edge.
        const bottom = wave.mapToItem(notice, 0, wave.height).y
        compare(notice.height - bottom, 30)
        shot(notice, "action-failure-loading")
        notice.isLoading = false
        tryCompare(wave, "visible", false)
    }
}
