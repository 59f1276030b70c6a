#include "designsystem/kit/FontTokens.h"

#include "designsystem/kit/Icons.h"
#include "platform/Paths.h"

#include <QFontDatabase>
#include <QMutex>

#include <array>

namespace sv {

namespace {

struct Face {
    FontFace face;
    const char *weightName;
    QFont::Weight weight;
    const char *file;
};

constexpr std::array<Face, 5> faces{{
    {FontFace::Light, "Light", QFont::Light, "Inter-Light.otf"},
    {FontFace::Regular, "Regular", QFont::Normal, "Inter-Regular.otf"},
    {FontFace::Medium, "Medium", QFont::Medium, "Inter-Medium.otf"},
    {FontFace::SemiBold, "SemiBold", QFont::DemiBold, "Inter-SemiBold.otf"},
    {FontFace::Bold, "Bold", QFont::Bold, "Inter-Bold.otf"},
}};

const QString facePrefix = QStringLiteral("Gilroy-");

const Face &entry(FontFace face)
{
    for (const Face &f : faces) {
        if (f.face == face)
            return f;
    }
    return faces[1];
}

} // namespace

QStringList FontTokens::faceNames()
{
    QStringList names;
    for (const Face &face : faces)
        names << facePrefix + QLatin1String(face.weightName);
    return names;
}

QString FontTokens::faceName(FontFace face) { return facePrefix + QLatin1String(entry(face).weightName); }

FontFace FontTokens::face(const QString &name)
{
    const QString weightName = name.startsWith(facePrefix) ? name.mid(facePrefix.size()) : name;
    for (const Face &f : faces) {
        if (weightName == QLatin1String(f.weightName))
            return f.face;
    }
    return FontFace::Regular;
}

QFont::Weight FontTokens::weight(FontFace face) { return entry(face).weight; }

QString FontTokens::family() { return QStringLiteral("Inter"); }

QFont FontTokens::font(FontFace face, qreal size)
{
    QFont font(family());
    font.setWeight(weight(face));
    font.setPixelSize(qMax(1, qRound(size)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool FontTokens::registerFonts(const QString &dir)
{
    static QMutex mutex;
    static int result = -1;
    QMutexLocker lock(&mutex);
    if (result >= 0)
        return result == 1;
    bool all = true;
    for (const Face &face : faces) {
        if (QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + QLatin1String(face.file)) < 0)
            all = false;
    }
    if (QFontDatabase::addApplicationFont(dir + QLatin1Char('/') + Icons::fontFile()) < 0)
        all = false;
    result = all ? 1 : 0;
    return all;
}

bool FontTokens::registerShippedFonts() { return registerFonts(platform::Paths::resourceDir() + QStringLiteral("/fonts")); }

} // namespace sv
