#include "designsystem/kit/ColorTokens.h"

namespace sv {

namespace {

QColor rgb(float r, float g, float b, float a = 1.0f) { return QColor::fromRgbF(r, g, b, a); }
QColor rgb255(int r, int g, int b) { return QColor::fromRgbF(r / 255.0f, g / 255.0f, b / 255.0f); }

// The gradients build their colours afresh rather than reading the colour tokens.
QColor purpleValue() { return rgb(0.52f, 0.44f, 1.0f); }
QColor coralValue() { return rgb(1.0f, 0.44f, 0.44f); }
QColor orangeValue() { return rgb(1.0f, 0.68f, 0.44f); }

} // namespace

#define SV_COLOR_TOKEN(name, value)                                                                              \
    const QColor &ColorTokens::name()                                                                            \
    {                                                                                                            \
        static const QColor token = value;                                                                       \
        return token;                                                                                            \
    }

SV_COLOR_TOKEN(black, rgb(0, 0, 0))
SV_COLOR_TOKEN(white, rgb(1, 1, 1))
SV_COLOR_TOKEN(background, rgb(0.10f, 0.11f, 0.13f))
SV_COLOR_TOKEN(orange, rgb(1.0f, 0.68f, 0.44f))
SV_COLOR_TOKEN(blue, rgb(0.44f, 0.80f, 1.0f))
SV_COLOR_TOKEN(lightGray, rgb(0.76f, 0.76f, 0.76f))
SV_COLOR_TOKEN(tagBackground, rgb255(242, 242, 247))
SV_COLOR_TOKEN(paleGray, rgb255(229, 229, 229))
SV_COLOR_TOKEN(dimGray, rgb255(105, 105, 105))
SV_COLOR_TOKEN(silver, rgb255(189, 189, 189))
SV_COLOR_TOKEN(secondaryText, rgb(0.66f, 0.66f, 0.66f))
SV_COLOR_TOKEN(navigationIcon, rgb(0.75f, 0.75f, 0.75f))
SV_COLOR_TOKEN(switchOff, rgb(0.30f, 0.31f, 0.32f))
SV_COLOR_TOKEN(switchKnobOff, rgb(0.09f, 0.11f, 0.13f))
SV_COLOR_TOKEN(accountBackground, rgb(0.04f, 0.05f, 0.06f))
SV_COLOR_TOKEN(placeholder, rgb(0.54f, 0.54f, 0.55f))
SV_COLOR_TOKEN(inputBorder, rgb(0.18f, 0.21f, 0.24f))
SV_COLOR_TOKEN(inputBackground, rgb(0.10f, 0.11f, 0.13f))
SV_COLOR_TOKEN(inputDisabledBackground, rgb(0.18f, 0.18f, 0.19f))
SV_COLOR_TOKEN(border, rgb255(66, 66, 66))
SV_COLOR_TOKEN(charcoal, rgb255(48, 48, 48))
SV_COLOR_TOKEN(nearBlack, rgb(0.05f, 0.07f, 0.09f))
SV_COLOR_TOKEN(whiteFaint, rgb(1, 1, 1, 0.15f))
SV_COLOR_TOKEN(whiteStrong, rgb(1, 1, 1, 0.9f))
SV_COLOR_TOKEN(divider, rgb(0.18f, 0.21f, 0.24f))
SV_COLOR_TOKEN(mutedText, rgb(0.55f, 0.56f, 0.62f))
SV_COLOR_TOKEN(lightText, rgb(0.85f, 0.85f, 0.85f))
SV_COLOR_TOKEN(purple, rgb(0.52f, 0.44f, 1.0f))
SV_COLOR_TOKEN(yellow, QColor::fromRgbF(252 / 255.0f, 1.0f, 113 / 255.0f))
SV_COLOR_TOKEN(peach, rgb(1.0f, 0.68f, 0.44f))
SV_COLOR_TOKEN(coral, rgb(1.0f, 0.44f, 0.44f))
SV_COLOR_TOKEN(accentColor, rgb(0.52f, 0.44f, 1.0f))
SV_COLOR_TOKEN(systemRed, rgb255(255, 69, 58))
SV_COLOR_TOKEN(separator, rgb(1, 1, 1, 0.1f))
SV_COLOR_TOKEN(animatedBackground, rgb(0.04f, 0.06f, 0.08f))
SV_COLOR_TOKEN(buttonDisabledBackground, rgb(0.18f, 0.18f, 0.19f))
SV_COLOR_TOKEN(buttonDisabledForeground, rgb(0.52f, 0.53f, 0.53f))
SV_COLOR_TOKEN(buttonOutline, rgb(1, 1, 1, 0.55f))
SV_COLOR_TOKEN(buttonShadow, rgb(0, 0, 0, 0.2f))
SV_COLOR_TOKEN(buttonShadowBlur, rgb(0, 0, 0, 0.12f))
SV_COLOR_TOKEN(checkboxFill, rgb(0.14f, 0.16f, 0.19f))
SV_COLOR_TOKEN(focusRing, rgb(0.52f, 0.44f, 1.0f, 0.9f))
SV_COLOR_TOKEN(textSelection, rgb(0.52f, 0.44f, 1.0f, 0.55f))
SV_COLOR_TOKEN(sliderTrack, rgb(1, 1, 1, 0.2f))
SV_COLOR_TOKEN(tipFill, rgb(1, 1, 1, 0.12f))
SV_COLOR_TOKEN(swatchOutline, rgb(1, 1, 1, 0.12f))
SV_COLOR_TOKEN(scrim, rgb(0, 0, 0, 0.5f))
SV_COLOR_TOKEN(scrimStrong, rgb(0, 0, 0, 0.79f))
SV_COLOR_TOKEN(softText, rgb(1, 1, 1, 0.7f))
SV_COLOR_TOKEN(overlayText, rgb(1, 1, 1, 0.8f))
SV_COLOR_TOKEN(closeIcon, rgb(1, 1, 1, 0.66f))
SV_COLOR_TOKEN(materialFill, rgb(1, 1, 1, 0.12f))
SV_COLOR_TOKEN(materialFillDisabled, rgb(1, 1, 1, 0.05f))
SV_COLOR_TOKEN(cardOutline, rgb(1, 1, 1, 0.08f))
SV_COLOR_TOKEN(weatherWave, rgb(0, 1, 1))
SV_COLOR_TOKEN(systemPurple, rgb255(191, 90, 242))
SV_COLOR_TOKEN(systemOrange, rgb255(255, 159, 10))

#undef SV_COLOR_TOKEN

#define SV_GRADIENT_TOKEN(name, ...)                                                                             \
    const GradientToken &ColorTokens::name()                                                                     \
    {                                                                                                            \
        static const GradientToken token{{__VA_ARGS__}};                                                         \
        return token;                                                                                            \
    }

SV_GRADIENT_TOKEN(primaryGradient, purpleValue(), coralValue(), orangeValue())
SV_GRADIENT_TOKEN(disabledGradient, rgb(0.18f, 0.18f, 0.19f))
SV_GRADIENT_TOKEN(warmGradient, coralValue(), orangeValue())
SV_GRADIENT_TOKEN(primaryGradientReversed, orangeValue(), coralValue(), purpleValue())
SV_GRADIENT_TOKEN(sunsetGradient, rgb255(253, 186, 102), rgb255(253, 109, 113))
SV_GRADIENT_TOKEN(clearGradient, QColor(Qt::transparent))

#undef SV_GRADIENT_TOKEN

} // namespace sv
