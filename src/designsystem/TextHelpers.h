#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The localisation lookup and the text utilities for QML: `Strings.localized("hr:title")`.
class StringsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Strings)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    using QObject::QObject;

    QString language() const;
    void setLanguage(const QString &language);

    Q_INVOKABLE QString localized(const QString &key) const;
    Q_INVOKABLE QString durationText(double seconds) const;
    Q_INVOKABLE QString substring(const QString &text, int start, int end) const;
    Q_INVOKABLE int characterCount(const QString &text) const;
    Q_INVOKABLE QString leadingCharacters(const QString &text, int count) const;
    Q_INVOKABLE QString mediumDateText(const QString &text) const;
    // A sound layer's display name (see designsystem/kit/TrackName.h).
    Q_INVOKABLE QString trackName(qint64 track) const;

Q_SIGNALS:
    void languageChanged();
};

} // namespace sv
