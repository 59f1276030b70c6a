pragma Singleton
import QtQuick

// The corner radii (points) of the rounded shapes.
QtObject {
    // The controls' frames: buttons, text and code inputs, and the outline and shadow drawn around them.
    readonly property real control: 10
    // A player panel's frame.
    readonly property real panel: 10
    // A popup over a screen: the refresh question, the location notes, the change-layer alert.
    readonly property real popup: 20
}
