#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace sv::platform {

// The user defaults store: a typed layer over an INI file. Every value is written as text in a form
// that reads back exactly as the type it was written with: booleans as "true"/"false", numbers in
// their shortest round-trip form, lists as JSON arrays (so one- and zero-element lists stay lists).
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

    void sync();

private:
    std::optional<QString> raw(const QString &key) const;
    void write(const QString &key, const QString &text);

    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

// Shortest text that reads back as the same value.
QString shortestText(double value);
QString shortestText(float value);

} // namespace sv::platform
