#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The arithmetic behind the controls, for QML: the colour pad, the tag rows, the tip keyframes and
// the wave rings and the sound waves.
class DesignMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Colour pad.
    Q_INVOKABLE bool isDefaultPair(double frequency, double detune) const;
    Q_INVOKABLE double markerDiameter(double width) const;
    Q_INVOKABLE QPointF clampPosition(double x, double y, double limit, double marker) const;
    Q_INVOKABLE QPointF startPosition(double frequency, double detune, double width) const;
    // {frequency, detune} for a marker at (x, y), or undefined when the pad has no room.
    Q_INVOKABLE QVariant valuesAt(double x, double y, double side, double marker) const;
    Q_INVOKABLE QColor blend(const QColor &a, const QColor &b, double t) const;
    // The marker's colour, or undefined when the pad has no size (keep the last one).
    Q_INVOKABLE QVariant markerColor(double frequency, double detune, double x, double y, double side,
                                     const QColor &topLeft, const QColor &topRight, const QColor &bottomLeft,
                                     const QColor &bottomRight) const;

    // Tag rows: lists of item indices.
    Q_INVOKABLE QVariantList tagRows(const QVariantList &widths, double spacing, double available) const;
    Q_INVOKABLE double unmeasuredTagWidth() const;

    // Tip keyframes, `t` seconds after the animation started.
    Q_INVOKABLE double tipCycle(double y0, double s0, double d1, double d2, double d3, double d4) const;
    Q_INVOKABLE double tipScale(double t, double y0, double s0, double d1, double d2, double d3, double d4) const;
    Q_INVOKABLE double tipOffset(double t, double y0, double s0, double d1, double d2, double d3, double d4) const;

    // A sound wave's opacity for a volume: twice the volume, within 0.2 and 1.
    Q_INVOKABLE static double waveOpacity(double volume);
    // `waveCount` random heights within a sound wave's band of a view `height` high; none for a band
    // that is not a finite, non-negative size.
    Q_INVOKABLE static QVariantList generateYValues(double amplitude, int waveCount, double verticalPosition,
                                                    double height);

    // A wave ring's scale `t` seconds after it appeared.
    Q_INVOKABLE double ringScale(double t, double delay) const;
    // A float (32-bit) rounding of `value`, as the controls store their values.
    Q_INVOKABLE double toFloat(double value) const { return double(float(value)); }
};

} // namespace sv
