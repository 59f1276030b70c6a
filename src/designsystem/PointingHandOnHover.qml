import QtQuick

// Shows the pointing-hand cursor while the pointer is over the parent item; leaving restores the
// cursor shown before.
HoverHandler {
    cursorShape: Qt.PointingHandCursor
}
