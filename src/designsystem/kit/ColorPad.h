#pragma once

#include <QColor>
#include <QPointF>

#include <optional>

namespace sv::colorpad {

// The arithmetic of the two-dimensional colour pad: a square of side G on which a marker of
// diameter m (a tenth of the side the pad had when it appeared) sets a frequency in 300..8000
// (left to right) and a detune in 0..100 (top to bottom).

inline constexpr float defaultFrequency = 7615.0f;
inline constexpr float defaultDetune = 5.0f;

struct Values {
    float frequency;
    float detune;
};

struct Corners {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

// Whether (f, d) is exactly the pair that means "no point chosen yet".
bool isDefaultPair(float frequency, float detune);

// The marker's diameter for a pad that appeared `width` wide.
double markerDiameter(double width);

// Keeps the marker's centre half a marker away from every edge of a square of side `limit`.
QPointF clampPosition(QPointF point, double limit, double marker);

// Where the marker stands when the pad appears `width` wide: the centre for the default pair, else
// the values mapped onto the full side and clamped.
QPointF startPosition(float frequency, float detune, double width);

// The values for a marker at `position` (already clamped) on a pad of side `side`: the margin-inset
// square maps onto the full ranges, computed in single precision. Nothing when the pad is no larger
// than its marker (a zero-size layout), so no NaN or infinity comes out.
std::optional<Values> valuesAt(QPointF position, double side, double marker);

// The channels of a and b mixed by t (not clamped), opaque; a when either colour has no RGB form.
QColor blend(const QColor &a, const QColor &b, double t);

// The marker's colour: white for the default pair, else the corner colours mixed bilinearly at the
// marker's place. Nothing when the side is not positive (the caller keeps its last colour).
std::optional<QColor> markerColor(float frequency, float detune, QPointF position, double side,
                                  const Corners &corners);

} // namespace sv::colorpad
