#include "designsystem/kit/ColorPad.h"

#include <algorithm>
#include <cmath>

namespace sv::colorpad {

bool isDefaultPair(float frequency, float detune)
{
    return frequency == defaultFrequency && detune == defaultDetune;
}

double markerDiameter(double width) { return std::isfinite(width) && width > 0 ? 0.1 * width : 0.0; }

QPointF clampPosition(QPointF point, double limit, double marker)
{
    const double half = marker / 2;
    return {std::min(limit - half, std::max(point.x(), half)), std::min(limit - half, std::max(point.y(), half))};
}

QPointF startPosition(float frequency, float detune, double width)
{
    if (isDefaultPair(frequency, detune))
        return {width * 0.5, width * 0.5};
    const double x = (double(frequency) - 300.0) / 7700.0 * width;
    const double y = double(detune) / 100.0 * width;
    return clampPosition({x, y}, width, markerDiameter(width));
}

std::optional<Values> valuesAt(QPointF position, double side, double marker)
{
    const double span = side - marker;
    if (!(span > 0) || !std::isfinite(span) || !std::isfinite(position.x()) || !std::isfinite(position.y()))
        return std::nullopt;
    const auto rx = float((position.x() - marker / 2) / span);
    const auto ry = float((position.y() - marker / 2) / span);
    return Values{rx * 7700.0f + 300.0f, ry * 100.0f};
}

QColor blend(const QColor &a, const QColor &b, double t)
{
    if (!a.isValid() || !b.isValid())
        return a;
    const QColor ra = a.toRgb();
    const QColor rb = b.toRgb();
    auto mix = [t](float x, float y) { return float(x * (1 - t) + y * t); };
    return QColor::fromRgbF(mix(ra.redF(), rb.redF()), mix(ra.greenF(), rb.greenF()), mix(ra.blueF(), rb.blueF()),
                            1.0f);
}

std::optional<QColor> markerColor(float frequency, float detune, QPointF position, double side,
                                  const Corners &corners)
{
    if (isDefaultPair(frequency, detune))
        return QColor(Qt::white);
    if (!(side > 0) || !std::isfinite(side))
        return std::nullopt;
    const double tx = position.x() / side;
    const double ty = position.y() / side;
    const QColor top = blend(corners.topLeft, corners.topRight, tx);
    const QColor bottom = blend(corners.bottomLeft, corners.bottomRight, tx);
    return blend(top, bottom, ty);
}

} // namespace sv::colorpad
