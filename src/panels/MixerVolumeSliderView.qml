import QtQuick
import Sonvale.DesignSystem

// One mixer slider: 15 points high on a faint white track, filled in `foreground`.
PanelSlider {
    property color foregroundColor: ColorTokens.white
    background: ColorTokens.sliderTrack
    foreground: foregroundColor
}
