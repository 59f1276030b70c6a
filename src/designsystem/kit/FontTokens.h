#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

namespace sv {

// The five faces of the application's typeface, lightest first.
namespace FontFaceNs {
Q_NAMESPACE
enum FontFace { Light, Regular, Medium, SemiBold, Bold };
Q_ENUM_NS(FontFace)
} // namespace FontFaceNs
using FontFace = FontFaceNs::FontFace;

// The font rule: every text uses the family of the application in one of five faces, named
// "Gilroy-" followed by the weight ("Light", "Regular", "Medium", "SemiBold", "Bold"), at a size in
// points (one point is one device-independent pixel here). The faces resolve to the matching weights
// of the typeface shipped in the data folder's "fonts" folder.
class FontTokens {
public:
    FontTokens() = delete;

    // The five face names, lightest first.
    static QStringList faceNames();
    // The full name of a face ("Gilroy-Medium").
    static QString faceName(FontFace face);
    // The face named by its full name ("Gilroy-Medium") or by its weight ("Medium"); an unknown name gives
    // the regular face.
    static FontFace face(const QString &name);
    // The weight a face resolves to.
    static QFont::Weight weight(FontFace face);
    static QFont::Weight weight(const QString &face) { return weight(FontTokens::face(face)); }
    // The font of a face at `size` points.
    static QFont font(FontFace face, qreal size);
    // The family the faces resolve to.
    static QString family();

    // Registers the shipped typeface files of `dir` and the icon font (once per process; later calls return the first
    // answer). True when every face could be registered.
    static bool registerFonts(const QString &dir);
    // registerFonts on the data folder's "fonts" folder.
    static bool registerShippedFonts();
};

} // namespace sv
