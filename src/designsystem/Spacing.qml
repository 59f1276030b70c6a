pragma Singleton
import QtQuick

// The gaps and insets (points) the screens lay their content out with, from the smallest up.
QtObject {
    readonly property real hairline: 3
    readonly property real xxs: 4
    readonly property real xs: 5
    readonly property real small: 6
    // The gap between the items of a row or column that asks for no gap of its own.
    readonly property real standard: 8
    readonly property real medium: 10
    readonly property real mediumPlus: 12
    readonly property real large: 14
    readonly property real largePlus: 15
    readonly property real xl: 16
    readonly property real xlPlus: 18
    // The gap between the sections of a screen.
    readonly property real section: 20
    // The inset of a popup's or panel's content from its edges.
    readonly property real popupPadding: 20
    // The margin of a signed-out screen's content from the window's sides and bottom.
    readonly property real screenMargin: 20
    readonly property real xxl: 24
    readonly property real xxlPlus: 25
    readonly property real xxxl: 28
    readonly property real xxxlPlus: 30
    readonly property real huge: 32
    readonly property real hugePlus: 40
    // Wide side margins: the last onboarding step's text, the onboarding's bottom row.
    readonly property real wide: 50
    // An onboarding step's controls from the window's sides and bottom.
    readonly property real stepSide: 55
    readonly property real stepBottom: 100
}
