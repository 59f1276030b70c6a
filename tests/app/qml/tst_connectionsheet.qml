import QtQuick
import QtTest
import Sonvale.App
import Sonvale.DesignSystem
import Sonvale.Test

// The connection-issue sheet follows its owner's flag; Escape closes it and tells the owner once.
SonvaleTestCase {
    id: testCase
    name: "ConnectionIssueSheet"
    width: 500
    height: 800
    visible: true
    when: windowShown
    picturePrefix: "shell-"

    // The sheet in the test's own window (a plain window, as the application's is), with its owner's flag.
    Component {
        id: ownerComponent
        Item {
            id: owner
            property alias sheet: sheet
            property bool flag: false
            anchors.fill: parent
            Rectangle { anchors.fill: parent; color: ColorTokens.background }
            ConnectionIssueSheet {
                id: sheet
                shown: owner.flag
                onDismissed: owner.flag = false
            }
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    function test_showsWithTheFlagAndEscapeClearsIt() {
        const window = createTemporaryObject(ownerComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: window.sheet, signalName: "dismissed" })
        compare(window.sheet.visible, false)
        window.flag = true
        tryCompare(window.sheet, "opened", true)
        compare(window.sheet.width, 400)
        shot(window.Window.contentItem, "connection-issue")

        keyClick(Qt.Key_Escape)
        tryCompare(window.sheet, "visible", false)
        compare(window.flag, false)
        compare(spy.count, 1)
    }

    function test_theOwnerClearingTheFlagClosesItSilently() {
        const window = createTemporaryObject(ownerComponent, testCase)
        const spy = createTemporaryObject(spyComponent, testCase, { target: window.sheet, signalName: "dismissed" })
        window.flag = true
        tryCompare(window.sheet, "opened", true)
        window.flag = false
        tryCompare(window.sheet, "visible", false)
        compare(spy.count, 0)
    }
}
