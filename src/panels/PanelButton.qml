import QtQuick
import QtQuick.Templates as T
import Sonvale.DesignSystem

// A plain clickable control of the panels: any content, the pointing hand, a focus ring after Tab,
// Space or Return to press it, and its accessible name.
T.AbstractButton {
    id: control

    property real cornerRadius: width / 2
    default property alias content: holder.data

    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: FocusRing {
        visible: control.visualFocus
        cornerRadius: control.cornerRadius
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    PointingHandOnHover {}
}
