#include "designsystem/kit/Icons.h"

#include <array>

namespace sv {

namespace {

struct Entry {
    const char *name;
    char32_t glyph;
    bool mirrored = false;
    char letter = 0;
    double scale = 1.0;
};

// Symbol name -> Material Icons code point.
constexpr std::array<Entry, 49> entries{{
    {"play.fill", 0xe037, false, 0, 1.5},
    {"stop.fill", 0xe047},
    {"chevron.left", 0xe5cb},
    {"chevron.right", 0xe5cc},
    {"chevron.up", 0xe5ce},
    {"chevron.down", 0xe5cf},
    {"delete.left", 0xe14a},
    {"delete.right", 0xe14a, true},
    {"eye", 0xe8f4},
    {"eye.slash", 0xe8f5},
    {"checkmark", 0xe5ca},
    {"location.fill", 0xe569},
    {"xmark", 0xe5cd},
    {"square.grid.3x3.fill", 0xe5c3},
    {"heart", 0xe87e},
    {"heart.fill", 0xe87d},
    {"info.circle.fill", 0xe88e},
    {"plus.circle", 0xe148},
    {"minus.circle", 0xe15d},
    {"speaker.slash.fill", 0xe04f},
    {"speaker.3.fill", 0xe050},
    {"speaker.wave.1.fill", 0xe04d},
    {"speaker.wave.3.fill", 0xe050},
    {"triangle.fill", 0xe5c7, false, 0, 2.0},
    {"apple.logo", 0xea80},
    {"star.fill", 0xe838},
    {"circle.fill", 0xef4a},
    {"circle", 0xe836},
    {"safari", 0xe87a},
    {"person.fill", 0xe7fd},
    {"c.circle.fill", 0xef4a, false, 'C'},
    {"f.circle.fill", 0xef4a, false, 'F'},
    {"snowflake", 0xeb3b},
    {"circle.hexagonpath.fill", 0xeb39},
    {"dock.rectangle", 0xe06c},
    {"menubar.rectangle", 0xe069},
    {"rectangle.fill", 0xeb54},
    {"bell.fill", 0xe7f4},
    {"bubble.left.and.bubble.right.fill", 0xe0bf},
    {"questionmark.app", 0xf1c0},
    {"waveform.path", 0xe1b8},
    {"rectangle.portrait.and.arrow.forward", 0xe9ba},
    {"lock.rotation", 0xeade},
    {"trash.fill", 0xe872},
    // Template images of the asset catalogue.
    {"downloadIcon", 0xf090},
    {"notSmileIcon", 0xe811},
    {"onboardingDoneIcon", 0xe86c},
    {"refreshingIcon", 0xe5d5},
    {"wavesIcon", 0xe176},
}};

IconGlyph toGlyph(const Entry &e)
{
    return {QLatin1String(e.name), e.glyph, e.mirrored, e.letter ? QChar(QLatin1Char(e.letter)) : QChar(), e.scale};
}

} // namespace

QString Icons::family() { return QStringLiteral("Material Icons"); }

QString Icons::fontFile() { return QStringLiteral("MaterialIcons-Regular.ttf"); }

std::optional<IconGlyph> Icons::glyph(const QString &name)
{
    for (const Entry &e : entries) {
        if (name == QLatin1String(e.name))
            return toGlyph(e);
    }
    return std::nullopt;
}

QList<IconGlyph> Icons::all()
{
    QList<IconGlyph> list;
    for (const Entry &e : entries)
        list << toGlyph(e);
    return list;
}

} // namespace sv
