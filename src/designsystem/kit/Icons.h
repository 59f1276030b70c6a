#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace sv {

// The symbols the screens name ("play.fill", "chevron.left", ...) drawn from one icon font shipped in
// the data folder ("fonts/MaterialIcons-Regular.ttf", family "Material Icons").
struct IconGlyph {
    QString name;     // the symbol name
    char32_t glyph;   // the code point in the icon font
    bool mirrored;    // drawn flipped left to right
    QChar letter;     // a letter laid over the glyph (null for none)
    double scale;     // drawn this much larger than the font size, for glyphs with a wide margin
};

class Icons {
public:
    Icons() = delete;

    static QString family();
    static QString fontFile();
    // The glyph of a symbol name; nothing for an unknown name.
    static std::optional<IconGlyph> glyph(const QString &name);
    // Every mapped symbol.
    static QList<IconGlyph> all();
};

} // namespace sv
