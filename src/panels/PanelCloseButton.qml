import QtQuick
import Sonvale.DesignSystem

// The panels' close button: an "xmark" in white at 0.66 on a round material, 10 points around it.
PanelButton {
    id: control
    implicitWidth: 34
    implicitHeight: 34
    text: Strings.localized("panels:close")

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: control.hovered ? ColorTokens.whiteFaint : ColorTokens.materialFill
    }
    SVIcon {
        anchors.centerIn: parent
        name: "xmark"
        size: 14
        color: ColorTokens.closeIcon
    }
}
