pragma Singleton
import QtQuick

// The gaps and insets (points) the screens lay their content out with.
QtObject {
    // The gap between the items of a row or column that asks for no gap of its own.
    readonly property real standard: 8
    // The inset of a popup's or panel's content from its edges.
    readonly property real popupPadding: 20
    // The margin of a signed-out screen's content from the window's sides and bottom.
    readonly property real screenMargin: 20
}
