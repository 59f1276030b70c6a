#pragma once

// Strict JSON decoding for the backend's answer models. A model declares
//     static std::optional<Model> decode(const QJsonValue &value, QString *error = nullptr);
// and reads its members with JsonObjectReader: a required member must be present, not null and of its
// exact JSON type; an optional member may be absent or null (both give no value) but fails the object
// when present with another type. Extra members are ignored. `error` receives the first failure as
// "<member path>: <reason>".
// Every text is held to a length a person could read (see TextBounds.h) as it is read, except the
// addresses and identifiers a model reads with the reader's `...Verbatim` calls: those are never drawn,
// and cut they would name something else.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "services/TextBounds.h"

#include <cmath>
#include <concepts>
#include <optional>

namespace sv::json {

template<typename T>
concept Decodable = requires(const QJsonValue &value, QString *error) {
    { T::decode(value, error) } -> std::same_as<std::optional<T>>;
};

inline bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

inline bool decodeValue(const QJsonValue &value, bool &out, QString *error)
{
    if (!value.isBool())
        return fail(error, QStringLiteral("expected a boolean"));
    out = value.toBool();
    return true;
}

inline bool decodeValue(const QJsonValue &value, QString &out, QString *error)
{
    if (!value.isString())
        return fail(error, QStringLiteral("expected a string"));
    out = boundedText(value.toString());
    return true;
}

// A text read as it stands (an address, an identifier).
struct Verbatim {
    QString *text;
};

inline bool decodeValue(const QJsonValue &value, Verbatim &out, QString *error)
{
    if (!value.isString())
        return fail(error, QStringLiteral("expected a string"));
    *out.text = value.toString();
    return true;
}

// An integral JSON number that fits a signed 64-bit integer.
inline bool decodeValue(const QJsonValue &value, qint64 &out, QString *error)
{
    if (!value.isDouble())
        return fail(error, QStringLiteral("expected an integer"));
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        out = variant.toLongLong();
        return true;
    }
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return fail(error, QStringLiteral("expected an integer"));
    out = qint64(d);
    return true;
}

inline bool decodeValue(const QJsonValue &value, double &out, QString *error)
{
    if (!value.isDouble())
        return fail(error, QStringLiteral("expected a number"));
    out = value.toDouble();
    return true;
}

// A JSON number read as a 32-bit float; a number beyond the float range does not fit.
inline bool decodeValue(const QJsonValue &value, float &out, QString *error)
{
    double d = 0;
    if (!decodeValue(value, d, error))
        return false;
    const float f = float(d);
    if (std::isfinite(d) && !std::isfinite(f))
        return fail(error, QStringLiteral("number does not fit a 32-bit float"));
    out = f;
    return true;
}

template<Decodable T>
bool decodeValue(const QJsonValue &value, T &out, QString *error)
{
    auto decoded = T::decode(value, error);
    if (!decoded)
        return false;
    out = std::move(*decoded);
    return true;
}

template<typename T>
bool decodeValue(const QJsonValue &value, QList<T> &out, QString *error)
{
    if (!value.isArray())
        return fail(error, QStringLiteral("expected an array"));
    const QJsonArray array = value.toArray();
    QList<T> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        T element{};
        QString inner;
        if (!decodeValue(array.at(i), element, &inner))
            return fail(error, QStringLiteral("[%1]: %2").arg(i).arg(inner));
        list.append(std::move(element));
    }
    out = std::move(list);
    return true;
}

class JsonObjectReader {
public:
    JsonObjectReader(const QJsonValue &value, QString *error) : m_ok(value.isObject()), m_error(error)
    {
        if (m_ok)
            m_object = value.toObject();
        else
            fail(m_error, QStringLiteral("expected an object"));
    }

    bool ok() const { return m_ok; }

    template<typename T>
    bool required(const char *key, T &out)
    {
        if (!m_ok)
            return false;
        const QString name = QString::fromLatin1(key);
        const QJsonValue value = m_object.value(name);
        if (value.isUndefined() || value.isNull())
            return m_ok = fail(m_error, name + QStringLiteral(": required member missing or null"));
        return member(name, value, out);
    }

    template<typename T>
    bool optional(const char *key, std::optional<T> &out)
    {
        if (!m_ok)
            return false;
        const QString name = QString::fromLatin1(key);
        const QJsonValue value = m_object.value(name);
        out.reset();
        if (value.isUndefined() || value.isNull())
            return true;
        T decoded{};
        if (!member(name, value, decoded))
            return false;
        out = std::move(decoded);
        return true;
    }

    // A required text read as it stands, unbounded (an address, an identifier).
    bool requiredVerbatim(const char *key, QString &out)
    {
        Verbatim text{&out};
        return required(key, text);
    }

    const QJsonObject &object() const { return m_object; }

private:
    template<typename T>
    bool member(const QString &name, const QJsonValue &value, T &out)
    {
        QString inner;
        if (decodeValue(value, out, &inner))
            return true;
        // A leaf reason becomes "name: reason"; a nested path becomes "name.inner" or "name[i]...".
        QString path;
        if (!inner.contains(QLatin1String(": ")))
            path = name + QStringLiteral(": ") + inner;
        else if (inner.startsWith(QLatin1Char('[')))
            path = name + inner;
        else
            path = name + QLatin1Char('.') + inner;
        return m_ok = fail(m_error, path);
    }

    bool m_ok;
    QJsonObject m_object;
    QString *m_error;
};

} // namespace sv::json
