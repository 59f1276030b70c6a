#include "designsystem/kit/HourBackgrounds.h"

#include <QStringList>

#include <array>

namespace sv {

namespace {

struct Band {
    int firstHour;
    int lastHour;
    const char *image;
    float r, g, b;
};

// Night wraps round midnight: 22, 23 and 0 share a band.
constexpr std::array<Band, 9> bands{{
    {0, 0, "bg.22-1", 0.04f, 0.18f, 0.30f},
    {1, 3, "bg.1-4", 0.25f, 0.40f, 0.47f},
    {4, 7, "bg.4-8", 0.59f, 0.79f, 0.93f},
    {8, 15, "bg.8-16", 0.12f, 0.58f, 0.84f},
    {16, 16, "bg.16-17", 0.26f, 0.32f, 0.55f},
    {17, 17, "bg.17-18", 0.50f, 0.46f, 0.84f},
    {18, 19, "bg.18-20", 0.13f, 0.14f, 0.27f},
    {20, 21, "bg.20-22", 0.27f, 0.30f, 0.33f},
    {22, 23, "bg.22-1", 0.04f, 0.18f, 0.30f},
}};

} // namespace

std::optional<HourBackground> hourBackground(int hour)
{
    for (const Band &band : bands) {
        if (hour >= band.firstHour && hour <= band.lastHour)
            return HourBackground{QColor::fromRgbF(band.r, band.g, band.b), QLatin1String(band.image)};
    }
    return std::nullopt;
}

QStringList hourBackgroundImages()
{
    QStringList names;
    for (const Band &band : bands) {
        const QString name = QLatin1String(band.image);
        if (!names.contains(name))
            names << name;
    }
    return names;
}

} // namespace sv
