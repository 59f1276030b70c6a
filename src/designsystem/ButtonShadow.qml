import QtQuick

// The soft shadow under the standard buttons: black at 0.2, one point down, one point of blur.
Item {
    property real cornerRadius: 10

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1.5
        anchors.leftMargin: -0.5
        anchors.rightMargin: -0.5
        radius: parent.cornerRadius + 0.5
        color: Qt.rgba(0, 0, 0, 0.12)
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: parent.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.2)
    }
}
