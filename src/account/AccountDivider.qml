import QtQuick
import QtQuick.Layouts
import Sonvale.DesignSystem

// The line between the rows of the account lists: one point, white at 0.15, across the whole width.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: ColorTokens.whiteFaint
    Accessible.ignored: true

    SVHorizontalDivider {
        anchors.fill: parent
    }
}
