import QtQuick
import QtQuick.Layouts
import Sonvale.Core
import Sonvale.DesignSystem

// What the account's small lists share: the dark background, the column of rows 20 points apart
// under the route's toolbar, a one-point spacer on top, and Escape for the back arrow.
FocusScope {
    id: screen

    property var route: ({})
    // Escape is this screen's own (see the shortcut below): the route's generic one stands aside.
    readonly property bool handlesEscape: true
    default property alias rows: column.data
    readonly property real toolbarHeight: 52

    Shortcut {
        sequence: "Escape"
        enabled: screen.visible
        onActivated: Router.pop()
    }

    Rectangle {
        anchors.fill: parent
        color: ColorTokens.accountBackground
    }

    ColumnLayout {
        id: column
        anchors { fill: parent; topMargin: screen.toolbarHeight }
        spacing: Spacing.section

        Item { Layout.preferredHeight: 1 }
    }
}
