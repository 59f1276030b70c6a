#include "platform/UserDefaults.h"

#include "platform/Installed.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <charconv>
#include <cmath>

namespace sv::platform {

namespace {

QString registeredText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: return shortestText(value.toDouble());
    case QMetaType::Float: return shortestText(value.toFloat());
    case QMetaType::QStringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    default: return value.toString();
    }
}

std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QJsonArray> parseArray(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace

QString shortestText(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString shortestText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

UserDefaults &UserDefaults::standard() { return Installed<UserDefaults>::get(); }

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/sonvale/sonvale-defaults.conf");
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    Installed<UserDefaults>::install(nullptr);
    Installed<UserDefaults>::install(defaults);
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults() { m_settings->sync(); }

QString UserDefaults::filePath() const { return m_settings->fileName(); }

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool UserDefaults::contains(const QString &key) const { return raw(key).has_value(); }
bool UserDefaults::isStored(const QString &key) const { return m_settings->contains(key); }
void UserDefaults::remove(const QString &key) { m_settings->remove(key); }

std::optional<QString> UserDefaults::raw(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (value.isValid())
        return value.toString();
    auto it = m_registered.constFind(key);
    if (it != m_registered.constEnd())
        return registeredText(*it);
    return std::nullopt;
}

void UserDefaults::write(const QString &key, const QString &text) { m_settings->setValue(key, text); }

bool UserDefaults::boolValue(const QString &key) const
{
    const auto text = raw(key);
    return text && (*text == QLatin1String("true") || *text == QLatin1String("1"));
}

qint64 UserDefaults::integer(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return 0;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    if (ok)
        return v;
    if (const auto d = parseNumber(*text); d && *d >= -9.2e18 && *d <= 9.2e18)
        return qint64(*d);
    return 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const auto text = raw(key);
    return text ? parseNumber(*text).value_or(0.0) : 0.0;
}

float UserDefaults::floatValue(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return 0.0f;
    bool ok = false;
    const float v = text->toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

std::optional<QString> UserDefaults::string(const QString &key) const { return raw(key); }

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    const auto array = parseArray(*text);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const auto &v : *array) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

std::optional<QList<qint64>> UserDefaults::integerList(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    const auto array = parseArray(*text);
    if (!array)
        return std::nullopt;
    QList<qint64> list;
    for (const auto &v : *array) {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        list.append(qint64(d));
    }
    return list;
}

void UserDefaults::setBool(const QString &key, bool value)
{
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void UserDefaults::setInteger(const QString &key, qint64 value) { write(key, QString::number(value)); }
void UserDefaults::setDouble(const QString &key, double value) { write(key, shortestText(value)); }
void UserDefaults::setFloat(const QString &key, float value) { write(key, shortestText(value)); }
void UserDefaults::setString(const QString &key, const QString &value) { write(key, value); }

void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    write(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setIntegerList(const QString &key, const QList<qint64> &value)
{
    QJsonArray array;
    for (qint64 v : value)
        array.append(v);
    write(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void UserDefaults::sync() { m_settings->sync(); }

} // namespace sv::platform
