import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// What every signed-out screen shares: the animated background, 500 points wide, behind a column with
// 20 points at the sides and the bottom; the route the screen shows; and the way out to the router,
// `navigationRequested(operation, name, arguments)` (see the view models for the operations).
FocusScope {
    id: screen

    property var route: ({})
    // A click on an empty part of the screen takes the keyboard focus from every input.
    property bool clearsFocusOnClick: false
    default property alias content: column.data
    readonly property alias column: column

    signal navigationRequested(string operation, string name, var arguments)

    function navigate(operation, name, args) {
        navigationRequested(operation, name, args || ({}))
    }

    // Gives `input` the keyboard focus once the screen stands in the window.
    function focusWhenShown(input) {
        Qt.callLater(() => input.focusField())
    }

    // The view model's requests leave through the screen.
    function forward(model) {
        model.navigationRequested.connect(screen.navigationRequested)
    }

    SVAnimatedBackground {
        anchors.centerIn: parent
        width: 500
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
