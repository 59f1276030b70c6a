import QtQuick
import QtQuick.Layouts

// The top row of a signed-out screen: the speaker button at the right.
RowLayout {
    property alias model: button.model

    Layout.fillWidth: true
    Layout.topMargin: 12
    Item { Layout.fillWidth: true }
    MuteButton { id: button }
}
