pragma Singleton
import QtQuick

// The corner radii (points) of the rounded shapes.
QtObject {
    readonly property real hairline: 3
    readonly property real tiny: 4
    readonly property real xs: 5
    readonly property real small: 6
    readonly property real medium: 8
    // The controls' frames: buttons, text and code inputs, and the outline and shadow drawn around them.
    readonly property real control: 10
    // A player panel's frame.
    readonly property real panel: 10
    readonly property real large: 12
    readonly property real xl: 15
    // A popup over a screen: the refresh question, the location notes, the change-layer alert.
    readonly property real popup: 20
    readonly property real xxl: 25
    readonly property real xxxl: 32
}
