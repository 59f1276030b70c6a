#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sv {

// A sound layer's display name from the string tables: the text of "layers:track:name:<id>" up to its
// first colon, trimmed; "Track <id>" without a text.
QString trackName(qint64 track);

class TrackNames : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QString name(qint64 track) { return trackName(track); }
};

} // namespace sv
