import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The top row of a signed-out screen: the speaker button at the right.
RowLayout {
    property alias model: button.model

    Layout.fillWidth: true
    Layout.topMargin: Spacing.mediumPlus
    Item { Layout.fillWidth: true }
    MuteButton { id: button }
}
