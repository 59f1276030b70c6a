#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace sv {

// The font rule: every text uses the family of the application in one of five faces, named
// "Gilroy-" followed by the weight ("Light", "Regular", "Medium", "SemiBold", "Bold"), at a size in
// points (one point is one device-independent pixel here). The faces resolve to the matching weights
// of the typeface shipped in the data folder's "fonts" folder.
class FontTokens {
public:
    FontTokens() = delete;

    // The five face names, lightest first.
    static QStringList faceNames();
    // The weight of a face, given by its full name ("Gilroy-Medium") or by its weight ("Medium");
    // an unknown name gives the regular weight.
    static QFont::Weight weight(const QString &face);
    // The font of a face at `size` points.
    static QFont font(const QString &face, qreal size);
    // The family the faces resolve to.
    static QString family();

    // Registers the shipped typeface files of `dir` and the icon font (once per process; later calls return the first
    // answer). True when every face could be registered.
    static bool registerFonts(const QString &dir);
    // registerFonts on the data folder's "fonts" folder.
    static bool registerShippedFonts();
};

} // namespace sv
