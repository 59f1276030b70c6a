#include "designsystem/kit/FontTokens.h"

#include "designsystem/kit/Icons.h"
#include "platform/Paths.h"

#include <QFontDatabase>
#include <QMutex>

#include <array>

namespace sv {

namespace {

struct Face {
    const char *weightName;
    QFont::Weight weight;
    const char *file;
};

constexpr std::array<Face, 5> faces{{
    {"Light", QFont::Light, "Inter-Light.otf"},
    {"Regular", QFont::Normal, "Inter-Regular.otf"},
    {"Medium", QFont::Medium, "Inter-Medium.otf"},
    {"SemiBold", QFont::DemiBold, "Inter-SemiBold.otf"},
    {"Bold", QFont::Bold, "Inter-Bold.otf"},
}};

const QString facePrefix = QStringLiteral("Gilroy-");

} // namespace

QStringList FontTokens::faceNames()
{
    QStringList names;
    for (const Face &face : faces)
        names << facePrefix + QLatin1String(face.weightName);
    return names;
}

QFont::Weight FontTokens::weight(const QString &face)
{
    const QString name = face.startsWith(facePrefix) ? face.mid(facePrefix.size()) : face;
    for (const Face &f : faces) {
        if (name == QLatin1String(f.weightName))
            return f.weight;
    }
    return QFont::Normal;
}

QString FontTokens::family() { return QStringLiteral("Inter"); }

QFont FontTokens::font(const QString &face, qreal size)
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
