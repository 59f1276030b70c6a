#include "designsystem/DesignMath.h"

#include "designsystem/kit/ColorPad.h"
#include "designsystem/kit/Motion.h"
#include "designsystem/kit/TagRows.h"

#include <QRandomGenerator>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace sv {

bool DesignMath::isDefaultPair(double frequency, double detune) const
{
    return colorpad::isDefaultPair(float(frequency), float(detune));
}

double DesignMath::markerDiameter(double width) const { return colorpad::markerDiameter(width); }

QPointF DesignMath::clampPosition(double x, double y, double limit, double marker) const
{
    return colorpad::clampPosition({x, y}, limit, marker);
}

QPointF DesignMath::startPosition(double frequency, double detune, double width) const
{
    return colorpad::startPosition(float(frequency), float(detune), width);
}

QVariant DesignMath::valuesAt(double x, double y, double side, double marker) const
{
    const auto values = colorpad::valuesAt({x, y}, side, marker);
    if (!values)
        return {};
    return QVariantMap{{QStringLiteral("frequency"), double(values->frequency)},
                       {QStringLiteral("detune"), double(values->detune)}};
}

QColor DesignMath::blend(const QColor &a, const QColor &b, double t) const { return colorpad::blend(a, b, t); }

QVariant DesignMath::markerColor(double frequency, double detune, double x, double y, double side,
                                 const QColor &topLeft, const QColor &topRight, const QColor &bottomLeft,
                                 const QColor &bottomRight) const
{
    const auto color = colorpad::markerColor(float(frequency), float(detune), {x, y}, side,
                                             {topLeft, topRight, bottomLeft, bottomRight});
    return color ? QVariant::fromValue(*color) : QVariant();
}

QVariantList DesignMath::tagRows(const QVariantList &widths, double spacing, double available) const
{
    QList<double> list;
    list.reserve(widths.size());
    for (const QVariant &w : widths) {
        bool ok = false;
        const double value = w.toDouble(&ok);
        list << (ok ? value : -1.0);
    }
    QVariantList rows;
    for (const QList<int> &row : breakTagRows(list, spacing, available)) {
        QVariantList indices;
        for (int i : row)
            indices << i;
        rows << QVariant(indices);
    }
    return rows;
}

double DesignMath::unmeasuredTagWidth() const { return sv::unmeasuredTagWidth; }

double DesignMath::tipCycle(double y0, double s0, double d1, double d2, double d3, double d4) const
{
    return motion::TipKeyframes{y0, s0, d1, d2, d3, d4}.cycle();
}

double DesignMath::tipScale(double t, double y0, double s0, double d1, double d2, double d3, double d4) const
{
    return motion::TipKeyframes{y0, s0, d1, d2, d3, d4}.scaleAt(t);
}

double DesignMath::tipOffset(double t, double y0, double s0, double d1, double d2, double d3, double d4) const
{
    return motion::TipKeyframes{y0, s0, d1, d2, d3, d4}.offsetAt(t);
}

double DesignMath::ringScale(double t, double delay) const { return motion::ringScale(t, delay); }

double DesignMath::waveOpacity(double volume) { return std::min(1.0, std::max(0.2, 2.0 * volume)); }

QVariantList DesignMath::generateYValues(double amplitude, int waveCount, double verticalPosition, double height)
{
    const double a = amplitude * height;
    QVariantList values;
    if (!(a >= 0) || !std::isfinite(2 * a) || !std::isfinite(height) || waveCount <= 0)
        return values;
    const double centre = height - height * verticalPosition + a;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < waveCount; ++i)
        values.append(centre + (a > 0 ? random->bounded(2 * a) - a : 0.0));
    return values;
}

} // namespace sv
