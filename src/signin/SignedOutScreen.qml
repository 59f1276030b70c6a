import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// What every signed-out screen shares: the animated background, 500 points wide, behind a column with
// 20 points at the sides and the bottom; and the route the screen shows (the router's view of it: its
// name and values, a secret only as a handle its view model hands back). The view models navigate.
FocusScope {
    id: screen

    property var route: ({})
    // A click on an empty part of the screen takes the keyboard focus from every input.
    property bool clearsFocusOnClick: false
    default property alias content: column.data
    readonly property alias column: column

    // Gives `input` the keyboard focus once the screen stands in the window.
    function focusWhenShown(input) {
        // Qt 6.4's qmllint takes Qt.callLater for a property of unknown type.
        Qt.callLater(() => input.focusField()) // qmllint disable type
    }

    SVAnimatedBackground {
        anchors.centerIn: parent
        width: Sizes.contentWidth
        height: parent.height
    }

    MouseArea {
        anchors.fill: parent
        enabled: screen.clearsFocusOnClick
        onPressed: screen.forceActiveFocus()
    }

    ColumnLayout {
        id: column
        anchors { fill: parent; leftMargin: Spacing.screenMargin; rightMargin: Spacing.screenMargin; bottomMargin: Spacing.screenMargin }
        spacing: Spacing.standard
    }
}
