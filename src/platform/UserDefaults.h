#pragma once

#include "platform/SettingKeys.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace sv::platform {

// The text of a settings file, key by key. The file is INI as Qt's settings write it ("[General]" and
// group sections, escaped keys and values); every value is read as the plain text it holds. Encoded
// values ("@Variant(...)", "@Invalid()" and the like) and bare lists are never decoded: their keys read
// as absent. Lines that do not parse are skipped.
QMap<QString, QString> parseSettingsText(const QByteArray &text);
// The file text for `values`, which parseSettingsText reads back unchanged.
QByteArray settingsText(const QMap<QString, QString> &values);

// The user defaults store: a typed layer over an INI file. Every value is written as text in a form
// that reads back exactly as the type it was written with: booleans as "true"/"false", numbers in
// their shortest round-trip form, lists as JSON arrays (so one- and zero-element lists stay lists).
// Changes are written on the next turn of the event loop (at once off the main thread), by sync() and
// on destruction; the file is replaced as a whole, private to the user, never written through a link.
// A file that stands there but cannot be read (unreadable, or too large to be ours) reads as empty and
// is moved aside to "<name>.damaged-<date>-<time>" before the first save replaces it.
class UserDefaults {
public:
    // The application's store, as the composition root installed it.
    static UserDefaults &standard();
    // Where the application's store lives: under the XDG configuration folder.
    static QString standardFilePath();
    // Installs `defaults` as the standard store (tests point it at a temporary file); nullptr removes it.
    static void setStandard(UserDefaults *defaults);

    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();

    QString filePath() const;

    // Values used when a key is not stored.
    void registerDefaults(const QVariantMap &defaults);

    bool contains(const QString &key) const; // stored or registered
    bool isStored(const QString &key) const;
    void remove(const QString &key);

    bool boolValue(const QString &key) const;              // false when absent or not a boolean
    qint64 integer(const QString &key) const;              // 0 when absent or not an integer
    double doubleValue(const QString &key) const;          // 0 when absent or not a number
    float floatValue(const QString &key) const;            // 0 when absent or not a number
    std::optional<QString> string(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;
    // Absent when the key is missing, not a list, or any element is not an integer.
    std::optional<QList<qint64>> integerList(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setFloat(const QString &key, float value);
    void setString(const QString &key, const QString &value);
    void setStringList(const QString &key, const QStringList &value);
    void setIntegerList(const QString &key, const QList<qint64> &value);

    // The typed reads and writes of the declared keys (platform/SettingKeys.h): a key that is neither
    // stored nor registered reads as its default; a stored value that does not read as the key's type
    // reads as the getters above read it.
    bool value(const settings::UserKey<bool> &key) const;
    qint64 value(const settings::UserKey<qint64> &key) const;
    float value(const settings::UserKey<float> &key) const;
    double value(const settings::UserKey<double> &key) const;
    QString value(const settings::UserKey<QString> &key) const;
    std::optional<QString> value(const settings::UserKey<std::optional<QString>> &key) const;
    QStringList value(const settings::UserKey<QStringList> &key) const;
    QList<qint64> value(const settings::UserKey<QList<qint64>> &key) const;

    void setValue(const settings::UserKey<bool> &key, bool value) { setBool(key.key(), value); }
    void setValue(const settings::UserKey<qint64> &key, qint64 value) { setInteger(key.key(), value); }
    void setValue(const settings::UserKey<float> &key, float value) { setFloat(key.key(), value); }
    void setValue(const settings::UserKey<double> &key, double value) { setDouble(key.key(), value); }
    void setValue(const settings::UserKey<QString> &key, const QString &value) { setString(key.key(), value); }
    void setValue(const settings::UserKey<QStringList> &key, const QStringList &value) { setStringList(key.key(), value); }
    void setValue(const settings::UserKey<QList<qint64>> &key, const QList<qint64> &value) { setIntegerList(key.key(), value); }
    // None removes the key.
    template <typename T, typename V>
    void setValue(const settings::UserKey<T> &key, const std::optional<V> &value)
    {
        if (value)
            setValue(settings::UserKey<V>{key.name}, *value);
        else
            remove(key.key());
    }
    template <typename T>
    bool isStored(const settings::UserKey<T> &key) const
    {
        return isStored(key.key());
    }
    template <typename T>
    void remove(const settings::UserKey<T> &key)
    {
        remove(key.key());
    }

    void sync();

private:
    std::optional<QString> raw(const QString &key) const;
    void write(const QString &key, std::optional<QString> text);
    void scheduleSync();
    void syncLocked();

    QString m_path;
    mutable std::recursive_mutex m_mutex;
    QMap<QString, QString> m_values;
    QSet<QString> m_changed; // set or removed since the last sync
    QVariantMap m_registered;
    std::unique_ptr<QObject> m_syncContext;
    bool m_syncScheduled = false;
};

// Shortest text that reads back as the same value.
QString shortestText(double value);
QString shortestText(float value);

} // namespace sv::platform
