import QtQuick
import Sonvale.DesignSystem

// The thin separator line, laid horizontally across the width it is given.
Item {
    property color color: ColorTokens.separator

    implicitWidth: Sizes.band
    implicitHeight: 1
    Accessible.role: Accessible.Separator

    Rectangle {
        width: parent.width
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        color: parent.color
    }
}
