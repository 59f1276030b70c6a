#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sv {

// What the signed-out screens ask of the program they run in.
class ScreenSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl soundWaves READ soundWaves CONSTANT)
public:
    using QObject::QObject;
    // The player screen's wave view, or an empty address when the player module is not in the program.
    QUrl soundWaves() const;
};

} // namespace sv
