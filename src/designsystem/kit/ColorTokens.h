#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace sv {

// A linear gradient whose colours are spread evenly from the leading (0, 0.5) to the trailing (1, 0.5)
// edge of the filled shape. One colour is a flat fill.
struct GradientToken {
    QList<QColor> colors;
};

// The colour and gradient constants every screen takes its colours from. Each token is created on
// its first read (thread-safe) and never changes afterwards.
class ColorTokens {
public:
    ColorTokens() = delete;

    static const QColor &black();
    static const QColor &white();
    static const QColor &background();
    static const QColor &orange();
    static const QColor &blue();
    static const QColor &lightGray();
    static const QColor &tagBackground();
    static const QColor &paleGray();
    static const QColor &dimGray();
    static const QColor &silver();
    static const QColor &secondaryText();
    static const QColor &navigationIcon();
    static const QColor &switchOff();
    static const QColor &switchKnobOff();
    static const QColor &accountBackground();
    static const QColor &placeholder();
    static const QColor &inputBorder();
    static const QColor &inputBackground();
    static const QColor &inputDisabledBackground();
    static const QColor &border();
    static const QColor &charcoal();
    static const QColor &nearBlack();
    static const QColor &whiteFaint();
    static const QColor &whiteStrong();
    static const QColor &divider();
    static const QColor &mutedText();
    static const QColor &lightText();
    static const QColor &purple();
    static const QColor &yellow();
    static const QColor &peach();
    static const QColor &coral();

    static const GradientToken &primaryGradient();
    static const GradientToken &disabledGradient();
    static const GradientToken &warmGradient();
    static const GradientToken &primaryGradientReversed();
    static const GradientToken &sunsetGradient();
    static const GradientToken &clearGradient();

    // The colour of the asset catalogue, "AccentColor".
    static const QColor &accentColor();

    // Colours of the platform that the controls use: the red of error messages and the separator line.
    static const QColor &systemRed();
    static const QColor &separator();

    // The controls' own colours: the animated background's base, the bordered button's disabled fill and
    // label, its outline and the standard buttons' shadow (the shadow proper and its blur), the checkbox's
    // unchecked fill, the keyboard focus ring, selected text, a slider's track, a tip's bubble and the
    // gallery's colour samples' outline.
    static const QColor &animatedBackground();
    static const QColor &buttonDisabledBackground();
    static const QColor &buttonDisabledForeground();
    static const QColor &buttonOutline();
    static const QColor &buttonShadow();
    static const QColor &buttonShadowBlur();
    static const QColor &checkboxFill();
    static const QColor &focusRing();
    static const QColor &textSelection();
    static const QColor &sliderTrack();
    static const QColor &tipFill();
    static const QColor &swatchOutline();
    // The screens' colours: scrims behind popups (0.5) and behind the connection notice (0.79), quieter text
    // and lines over the backgrounds (0.7), text over the player's picture (0.8), the close symbol, the
    // translucent material behind the player's small controls (enabled and disabled), the outline of a
    // card and the weather's wave.
    static const QColor &scrim();
    static const QColor &scrimStrong();
    static const QColor &softText();
    static const QColor &overlayText();
    static const QColor &closeIcon();
    static const QColor &materialFill();
    static const QColor &materialFillDisabled();
    static const QColor &cardOutline();
    static const QColor &weatherWave();
    // The platform's purple and orange: the two ends of the spinner's arc.
    static const QColor &systemPurple();
    static const QColor &systemOrange();
};

} // namespace sv
