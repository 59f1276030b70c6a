pragma Singleton
import QtQuick

// The durations (milliseconds) and curves of the application's animations.
QtObject {
    // A control's own change: focus, enabled, a switch's flip, a time picker's digits, a hint coming and going.
    readonly property int controlChange: 250
    // The gradient button's fill and labels swapping when it is enabled, disabled or loading.
    readonly property int buttonChange: 300
    // One screen of the navigation stack fading out as the next fades in.
    readonly property int screenChange: 300
    // A panel or popup of the player moving in from the bottom edge, and out again.
    readonly property int panelSlide: 300
    // A backdrop dimming and undimming; views of the player fading in and out.
    readonly property int fade: 350
    // The step after which a shown backdrop dims, a closed one leaves and a pressed button takes clicks again.
    readonly property int settleDelay: 300
    // The player's refresh symbol flashing, each way.
    readonly property int refreshFlash: 1000
    // The hour's background colours and picture crossfading into the next hour's.
    readonly property int backgroundChange: 2000
    // The animated background's blurred shapes drifting to their next place.
    readonly property int backgroundDrift: 10000
    // The steps of the slow decorative motions (the background's drift, the sound waves, the refresh
    // symbol's turn and flash): they move on a timer of their own, not on every frame, so a screen that
    // shows them redraws only this often.
    readonly property int backgroundStep: 250
    readonly property int waveStep: 100
    readonly property int refreshStep: 125

    // The curves: ease-in-out, ease-out, and the settling curve that stands in for a critically damped spring.
    readonly property int easeInOut: Easing.InOutQuad
    readonly property int easeOut: Easing.OutQuad
    readonly property int spring: Easing.OutCubic
}
