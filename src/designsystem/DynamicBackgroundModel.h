#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The hour-of-day table for code that is not a background (the mixer shows the hour's picture as an
// icon) and for SVDynamicBackground. The current hour is read from the application's clock.
class SVDynamicBackgroundViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {color, image, source} of the current hour; undefined when the table has no entry for it.
    Q_INVOKABLE QVariant currentBackground() const;
    // {color, image, source} of `hour`; undefined for a number outside 0..23.
    Q_INVOKABLE QVariant background(int hour) const;
    // The hour (0..23) of the present moment in local time.
    Q_INVOKABLE int currentHour() const;
    // The shipped picture of an image name ("bg.8-16").
    Q_INVOKABLE QUrl imageSource(const QString &image) const;
};

} // namespace sv
