/*
 * Reads the layer catalogue from JSON and turns its decimal id texts into numbers.
 * decodeLayerCatalogue checks a record's fields before it builds the record, and a single bad one
 * makes it give up the whole list, so a caller gets a complete catalogue or none. The ids go
 * through intFromString, which wraps strictIntFromString and trades its none for 0.
 */
#include "playback/LayerModels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace sv {

std::optional<qint64> strictIntFromString(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-')) {
        negative = text.at(0) == QLatin1Char('-');
        i = 1;
    }
    // A lone sign has no digits and counts as no number.
    if (i == text.size())
        return std::nullopt;
    // Accumulate toward the sign so the smallest value fits.
    qint64 value = 0;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        if (negative) {
            // Division truncates toward zero, so the test is exact at the edge: with
            // -922337203685477580 gathered, a digit 8 passes and gives the smallest qint64, while
            // a 9 is refused before the multiplication can overflow.
            if (value < (min + digit) / 10)
                return std::nullopt;
            value = value * 10 - digit;
        } else {
            if (value > (max - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
    }
    return value;
}

qint64 intFromString(const QString &text) { return strictIntFromString(text).value_or(0); }

std::optional<QList<SonvaleLayerModel>> decodeLayerCatalogue(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<SonvaleLayerModel> records;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(SonvaleLayerModel::CodingKeys::id);
        const QJsonValue category = object.value(SonvaleLayerModel::CodingKeys::categoryId);
        const QJsonValue tags = object.value(SonvaleLayerModel::CodingKeys::tags);
        if (!id.isString() || !category.isString() || !tags.isArray())
            return std::nullopt;
        // An id text that is no number, such as "abc", does not fail the decode: the record is
        // kept with id 0. Repeated ids are kept too.
        SonvaleLayerModel record{intFromString(id.toString()), category.toString(), {}};
        for (const QJsonValue &tag : tags.toArray()) {
            if (!tag.isString())
                return std::nullopt;
            record.tags.append(tag.toString());
        }
        records.append(record);
    }
    return records;
}

} // namespace sv
