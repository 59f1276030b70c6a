import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem

// The account's form screens: the dark background and a column with 20 points at the sides and the
// bottom under the route's toolbar; a click outside an input takes the keyboard focus from it, and
// Escape goes back while `escapeGoesBack`.
FocusScope {
    id: screen

    property var route: ({})
    // Escape is this screen's own (see the shortcut below): the route's generic one stands aside.
    readonly property bool handlesEscape: true
    property bool escapeGoesBack: true
    // The input that takes the keyboard focus when the screen comes into view.
    property Item firstInput: null
    default property alias content: column.data
    property real toolbarHeight: 52

    function focusFirstInput() {
        if (firstInput)
            firstInput.forceActiveFocus()
    }
    Component.onCompleted: Qt.callLater(focusFirstInput) // qmllint disable type
    onVisibleChanged: if (visible) Qt.callLater(focusFirstInput) // qmllint disable type

    Shortcut {
        sequence: "Escape"
        enabled: screen.visible && screen.escapeGoesBack
        onActivated: Router.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.accountBackground
    }
    MouseArea {
        anchors.fill: parent
        onPressed: screen.forceActiveFocus()
    }

    ColumnLayout {
        id: column
        anchors {
            fill: parent
            topMargin: screen.toolbarHeight
            leftMargin: Spacing.screenMargin
            rightMargin: Spacing.screenMargin
            bottomMargin: Spacing.screenMargin
        }
        spacing: Spacing.standard
    }
}
