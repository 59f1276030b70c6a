import QtQuick
import Sonvale.DesignSystem

// A sound layer's name under its volume in the mixer: the layer's display name, lower-cased, in the
// caption grey. Each time it comes into view it writes which layer it shows to the caller's log
// channel (`logger`), when one is given.
SVText {
    id: root

    // The layer id (a whole number; a double holds every id the backend gives exactly).
    required property double track
    property LoggingCategory logger: null

    text: Strings.trackName(track).toLowerCase()
    face: FontFace.Regular
    size: FontSizes.subheadline
    color: ColorTokens.secondaryText

    function writeShown() {
        if (root.logger)
            console.debug(root.logger, "Displaying track ID: " + root.track)
    }
    // Once the whole panel is made: a channel declared beside the rows is complete only then.
    // Lint: Qt 6.4's qmllint takes Qt.callLater for a property of unknown type.
    Component.onCompleted: Qt.callLater(root.writeShown) // qmllint disable type
}
