import QtQuick

// The ring around a control that holds keyboard focus after Tab.
Rectangle {
    property real cornerRadius: 10

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Qt.rgba(0.52, 0.44, 1.0, 0.9)
}
