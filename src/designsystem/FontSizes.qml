pragma Singleton
import QtQuick

// The type scale: the text sizes (points) the screens set, each named by the role it plays.
QtObject {
    // The smallest marks: a counter's or a chart's labels.
    readonly property real micro: 9
    readonly property real tiny: 10
    // Captions: small print under or beside a value.
    readonly property real caption2: 11
    readonly property real caption: 12
    // Notes and secondary lines of a row.
    readonly property real footnote: 13
    readonly property real subheadline: 14
    readonly property real callout: 15
    // Running text, fields and buttons.
    readonly property real body: 16
    readonly property real headline: 18
    // Titles of a section, a panel and a screen.
    readonly property real title3: 20
    readonly property real title2: 22
    readonly property real title: 24
    readonly property real titleLarge: 25
    readonly property real largeTitle: 26
    // The digits of a verification code.
    readonly property real code: 28
    // A welcome or a screen's leading word.
    readonly property real display: 30
    // The timer's countdown and the time picker's digits.
    readonly property real clock: 48
    // The one large figure of a card, such as the temperature.
    readonly property real hero: 79
}
