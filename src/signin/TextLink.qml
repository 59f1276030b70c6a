import QtQuick
import Sonvale.DesignSystem

// A borderless text button with the pointing hand while the pointer is over it.
SVText {
    id: root

    signal triggered()

    Accessible.role: Accessible.Link
    Accessible.name: text
    opacity: enabled ? 1 : 0.5

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.triggered()
    }
}
