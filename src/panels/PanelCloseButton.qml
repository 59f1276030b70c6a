import QtQuick
import Sonvale.DesignSystem

// The panels' close button: an "xmark" in white at 0.66 on the round ultra-thin material over
// `backdrop` (the panel's surface), 10 points around it.
PanelButton {
    id: control
    property Item backdrop: null
    implicitWidth: Sizes.closeButton
    implicitHeight: Sizes.closeButton
    text: Strings.localized("panels:close")

    SVMaterial {
        anchors.fill: parent
        backdrop: control.backdrop
        cornerRadius: width / 2
        tint: control.hovered ? ColorTokens.whiteFaint : ColorTokens.materialFill
    }
    SVIcon {
        anchors.centerIn: parent
        name: "xmark"
        size: Sizes.iconXS
        color: ColorTokens.closeIcon
    }
}
