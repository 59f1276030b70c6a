#pragma once

#include "designsystem/kit/ColorTokens.h"
#include "designsystem/kit/FontTokens.h"
#include "designsystem/kit/Icons.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The colour tokens for QML: `ColorTokens.background`; a gradient is a list of one to three colours
// spread evenly from the leading to the trailing edge.
class ColorTokensQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorTokens)
    QML_SINGLETON
    Q_PROPERTY(QColor black READ black CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor lightGray READ lightGray CONSTANT)
    Q_PROPERTY(QColor tagBackground READ tagBackground CONSTANT)
    Q_PROPERTY(QColor paleGray READ paleGray CONSTANT)
    Q_PROPERTY(QColor dimGray READ dimGray CONSTANT)
    Q_PROPERTY(QColor silver READ silver CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor navigationIcon READ navigationIcon CONSTANT)
    Q_PROPERTY(QColor switchOff READ switchOff CONSTANT)
    Q_PROPERTY(QColor switchKnobOff READ switchKnobOff CONSTANT)
    Q_PROPERTY(QColor accountBackground READ accountBackground CONSTANT)
    Q_PROPERTY(QColor placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QColor inputBorder READ inputBorder CONSTANT)
    Q_PROPERTY(QColor inputBackground READ inputBackground CONSTANT)
    Q_PROPERTY(QColor inputDisabledBackground READ inputDisabledBackground CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor charcoal READ charcoal CONSTANT)
    Q_PROPERTY(QColor nearBlack READ nearBlack CONSTANT)
    Q_PROPERTY(QColor whiteFaint READ whiteFaint CONSTANT)
    Q_PROPERTY(QColor whiteStrong READ whiteStrong CONSTANT)
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor mutedText READ mutedText CONSTANT)
    Q_PROPERTY(QColor lightText READ lightText CONSTANT)
    Q_PROPERTY(QColor purple READ purple CONSTANT)
    Q_PROPERTY(QColor yellow READ yellow CONSTANT)
    Q_PROPERTY(QColor peach READ peach CONSTANT)
    Q_PROPERTY(QColor coral READ coral CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)
    Q_PROPERTY(QColor animatedBackground READ animatedBackground CONSTANT)
    Q_PROPERTY(QColor buttonDisabledBackground READ buttonDisabledBackground CONSTANT)
    Q_PROPERTY(QColor buttonDisabledForeground READ buttonDisabledForeground CONSTANT)
    Q_PROPERTY(QColor buttonOutline READ buttonOutline CONSTANT)
    Q_PROPERTY(QColor buttonShadow READ buttonShadow CONSTANT)
    Q_PROPERTY(QColor buttonShadowBlur READ buttonShadowBlur CONSTANT)
    Q_PROPERTY(QColor checkboxFill READ checkboxFill CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing CONSTANT)
    Q_PROPERTY(QColor textSelection READ textSelection CONSTANT)
    Q_PROPERTY(QColor sliderTrack READ sliderTrack CONSTANT)
    Q_PROPERTY(QColor tipFill READ tipFill CONSTANT)
    Q_PROPERTY(QColor swatchOutline READ swatchOutline CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor scrimStrong READ scrimStrong CONSTANT)
    Q_PROPERTY(QColor softText READ softText CONSTANT)
    Q_PROPERTY(QColor overlayText READ overlayText CONSTANT)
    Q_PROPERTY(QColor closeIcon READ closeIcon CONSTANT)
    Q_PROPERTY(QColor materialFill READ materialFill CONSTANT)
    Q_PROPERTY(QColor materialFillDisabled READ materialFillDisabled CONSTANT)
    Q_PROPERTY(QColor cardOutline READ cardOutline CONSTANT)
    Q_PROPERTY(QColor weatherWave READ weatherWave CONSTANT)
    Q_PROPERTY(QColor systemPurple READ systemPurple CONSTANT)
    Q_PROPERTY(QColor systemOrange READ systemOrange CONSTANT)
    Q_PROPERTY(QVariantList primaryGradient READ primaryGradient CONSTANT)
    Q_PROPERTY(QVariantList disabledGradient READ disabledGradient CONSTANT)
    Q_PROPERTY(QVariantList warmGradient READ warmGradient CONSTANT)
    Q_PROPERTY(QVariantList primaryGradientReversed READ primaryGradientReversed CONSTANT)
    Q_PROPERTY(QVariantList sunsetGradient READ sunsetGradient CONSTANT)
    Q_PROPERTY(QVariantList clearGradient READ clearGradient CONSTANT)

public:
    using QObject::QObject;
    QColor black() const { return ColorTokens::black(); }
    QColor white() const { return ColorTokens::white(); }
    QColor background() const { return ColorTokens::background(); }
    QColor orange() const { return ColorTokens::orange(); }
    QColor blue() const { return ColorTokens::blue(); }
    QColor lightGray() const { return ColorTokens::lightGray(); }
    QColor tagBackground() const { return ColorTokens::tagBackground(); }
    QColor paleGray() const { return ColorTokens::paleGray(); }
    QColor dimGray() const { return ColorTokens::dimGray(); }
    QColor silver() const { return ColorTokens::silver(); }
    QColor secondaryText() const { return ColorTokens::secondaryText(); }
    QColor navigationIcon() const { return ColorTokens::navigationIcon(); }
    QColor switchOff() const { return ColorTokens::switchOff(); }
    QColor switchKnobOff() const { return ColorTokens::switchKnobOff(); }
    QColor accountBackground() const { return ColorTokens::accountBackground(); }
    QColor placeholder() const { return ColorTokens::placeholder(); }
    QColor inputBorder() const { return ColorTokens::inputBorder(); }
    QColor inputBackground() const { return ColorTokens::inputBackground(); }
    QColor inputDisabledBackground() const { return ColorTokens::inputDisabledBackground(); }
    QColor border() const { return ColorTokens::border(); }
    QColor charcoal() const { return ColorTokens::charcoal(); }
    QColor nearBlack() const { return ColorTokens::nearBlack(); }
    QColor whiteFaint() const { return ColorTokens::whiteFaint(); }
    QColor whiteStrong() const { return ColorTokens::whiteStrong(); }
    QColor divider() const { return ColorTokens::divider(); }
    QColor mutedText() const { return ColorTokens::mutedText(); }
    QColor lightText() const { return ColorTokens::lightText(); }
    QColor purple() const { return ColorTokens::purple(); }
    QColor yellow() const { return ColorTokens::yellow(); }
    QColor peach() const { return ColorTokens::peach(); }
    QColor coral() const { return ColorTokens::coral(); }
    QColor accentColor() const { return ColorTokens::accentColor(); }
    QColor systemRed() const { return ColorTokens::systemRed(); }
    QColor separator() const { return ColorTokens::separator(); }
    QColor animatedBackground() const { return ColorTokens::animatedBackground(); }
    QColor buttonDisabledBackground() const { return ColorTokens::buttonDisabledBackground(); }
    QColor buttonDisabledForeground() const { return ColorTokens::buttonDisabledForeground(); }
    QColor buttonOutline() const { return ColorTokens::buttonOutline(); }
    QColor buttonShadow() const { return ColorTokens::buttonShadow(); }
    QColor buttonShadowBlur() const { return ColorTokens::buttonShadowBlur(); }
    QColor checkboxFill() const { return ColorTokens::checkboxFill(); }
    QColor focusRing() const { return ColorTokens::focusRing(); }
    QColor textSelection() const { return ColorTokens::textSelection(); }
    QColor sliderTrack() const { return ColorTokens::sliderTrack(); }
    QColor tipFill() const { return ColorTokens::tipFill(); }
    QColor swatchOutline() const { return ColorTokens::swatchOutline(); }
    QColor scrim() const { return ColorTokens::scrim(); }
    QColor scrimStrong() const { return ColorTokens::scrimStrong(); }
    QColor softText() const { return ColorTokens::softText(); }
    QColor overlayText() const { return ColorTokens::overlayText(); }
    QColor closeIcon() const { return ColorTokens::closeIcon(); }
    QColor materialFill() const { return ColorTokens::materialFill(); }
    QColor materialFillDisabled() const { return ColorTokens::materialFillDisabled(); }
    QColor cardOutline() const { return ColorTokens::cardOutline(); }
    QColor weatherWave() const { return ColorTokens::weatherWave(); }
    QColor systemPurple() const { return ColorTokens::systemPurple(); }
    QColor systemOrange() const { return ColorTokens::systemOrange(); }
    QVariantList primaryGradient() const { return colors(ColorTokens::primaryGradient()); }
    QVariantList disabledGradient() const { return colors(ColorTokens::disabledGradient()); }
    QVariantList warmGradient() const { return colors(ColorTokens::warmGradient()); }
    QVariantList primaryGradientReversed() const { return colors(ColorTokens::primaryGradientReversed()); }
    QVariantList sunsetGradient() const { return colors(ColorTokens::sunsetGradient()); }
    QVariantList clearGradient() const { return colors(ColorTokens::clearGradient()); }

private:
    static QVariantList colors(const GradientToken &gradient);
};

// The faces for QML: `FontFace.Medium`.
namespace FontFaceQml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(sv::FontFaceNs)
QML_NAMED_ELEMENT(FontFace)
} // namespace FontFaceQml

// The font rule for QML: `font: FontTokens.font(FontFace.Medium, 18)`. Creating it registers the
// shipped fonts.
class FontTokensQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FontTokens)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(bool fontsLoaded READ fontsLoaded CONSTANT)

public:
    explicit FontTokensQml(QObject *parent = nullptr);
    Q_INVOKABLE QFont font(sv::FontFaceNs::FontFace face, qreal size) const { return FontTokens::font(face, size); }
    QString family() const { return FontTokens::family(); }
    bool fontsLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
};

// The symbol names for QML: the text to draw in `Icons.family` for a name.
class IconsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    explicit IconsQml(QObject *parent = nullptr);
    QString family() const { return Icons::family(); }
    // The glyph text of `name`; empty for an unknown name.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE bool mirrored(const QString &name) const;
    // How much larger than the requested size the glyph is drawn (1 for most).
    Q_INVOKABLE double scale(const QString &name) const;
    // A letter laid over the glyph ("c.circle.fill"), or empty.
    Q_INVOKABLE QString letter(const QString &name) const;
    // Every symbol name that has a glyph.
    Q_INVOKABLE QStringList names() const;
};

// The surrounding a bordered button is placed on; it picks the button's fill.
namespace ButtonThemeNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(ButtonTheme)
enum Theme { Lightbackground, Darkbackground };
Q_ENUM_NS(Theme)
} // namespace ButtonThemeNs

// The shipped pictures ("images" in the data folder) by plain name, as image sources.
class Assets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The picture named `name` (a .png or .jpg file); an empty source when there is none.
    Q_INVOKABLE QUrl image(const QString &name) const;
};

// Haptic feedback: desktops without a haptic device do nothing.
class Haptics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void perform() const {}
};

} // namespace sv
