pragma Singleton
import QtQuick

// The recurring dimensions (points) of controls, icons and blocks.
QtObject {
    // Icons and symbols, from the smallest up.
    readonly property real iconXS: 14
    readonly property real iconS: 16
    readonly property real iconCompact: 18
    readonly property real iconM: 20
    readonly property real iconRegular: 22
    readonly property real iconL: 24
    readonly property real iconXL: 26
    readonly property real iconXXL: 30
    // The play and stop symbols.
    readonly property real iconPlayback: 50
    // Small square boxes: a symbol's frame, a check mark's box, a short row's or divider's height.
    readonly property real boxXS: 14
    readonly property real boxS: 16
    readonly property real boxCompact: 18
    readonly property real boxM: 20
    readonly property real boxRegular: 22
    readonly property real boxL: 24
    readonly property real boxXL: 26
    readonly property real boxXXL: 30
    // A slider's track and thumb.
    readonly property real sliderHeight: 15
    // The small square buttons of the layer panel: the column switches and category buttons.
    readonly property real smallButton: 27
    // An onboarding or outlined action's round mark, and the action's own height around it.
    readonly property real actionMark: 28
    readonly property real actionHeight: 29
    // Round buttons: the player's small ones, the close buttons, the larger ones.
    readonly property real roundButtonSmall: 32
    readonly property real closeButton: 34
    readonly property real roundButton: 36
    // The mixer's round buttons.
    readonly property real mixerButton: 39
    // A compact button's or row's height.
    readonly property real compactControl: 40
    // A layer thumbnail in the grids and the mixer.
    readonly property real layerThumb: 43
    readonly property real touchTarget: 44
    // A control's height: buttons, switches, the play button.
    readonly property real control: 50
    // The toolbar along a screen's top.
    readonly property real toolbar: 52
    // A text or code field's height.
    readonly property real field: 55
    readonly property real thumbnail: 60
    readonly property real avatar: 64
    // The spinning loader.
    readonly property real spinner: 80
    // A band across a screen: the bottom bar, the sound waves, a header.
    readonly property real band: 100
    // A success screen's illustration and a standalone slider's length.
    readonly property real illustration: 200
    // A compact card: an alert's height, the location note's width.
    readonly property real card: 300
    // The width of a form's controls: buttons, fields, rows.
    readonly property real controlWidth: 320
    // A form's width.
    readonly property real formWidth: 340
    // A popup's width.
    readonly property real popupWidth: 350
    // An onboarding card's width.
    readonly property real cardWidth: 360
    // A sheet's width.
    readonly property real sheetWidth: 400
    // The selected layer's artwork.
    readonly property real artwork: 470
    // The width of a screen's content column.
    readonly property real contentWidth: 500
    // The onboarding steps' height.
    readonly property real stepHeight: 600
}
