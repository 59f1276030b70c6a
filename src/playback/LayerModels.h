#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace sv {

// One record of the built-in layer catalogue ("layersdb.json"): every key is required, other keys
// are ignored.
struct SonvaleLayerModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString categoryId MEMBER categoryId)
    Q_PROPERTY(QStringList tags MEMBER tags)
public:
    // The JSON keys.
    struct CodingKeys {
        static inline const QString id = QStringLiteral("id");
        static inline const QString tags = QStringLiteral("tags");
        static inline const QString categoryId = QStringLiteral("category_id");
    };

    qint64 id = 0;      // the record's decimal text ("101") as its number
    QString categoryId; // "0" to "8"
    QStringList tags;

    friend bool operator==(const SonvaleLayerModel &, const SonvaleLayerModel &) = default;
};

// A layer category: "0" is the favourites, "1" to "8" list the catalogue.
struct SonvaleCategoryModel {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QColor color MEMBER color)
public:
    QString id;
    QColor color;

    friend bool operator==(const SonvaleCategoryModel &, const SonvaleCategoryModel &) = default;
};

// One selected layer: its id, the first file its files fetch gave (or the caller's image address) and
// its category's colour.
struct LayerSelectedModel {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString imageURL MEMBER imageURL)
    Q_PROPERTY(QColor color MEMBER color)
public:
    qint64 id = 0;
    QString imageURL;
    QColor color;

    friend bool operator==(const LayerSelectedModel &, const LayerSelectedModel &) = default;
};

// The decimal value of `text` (an optional sign, then digits); 0 for anything else or out of range.
qint64 intFromString(const QString &text);
// The same, but none instead of 0 for text that is not a number.
std::optional<qint64> strictIntFromString(const QString &text);

// Decodes a catalogue: a JSON array of records with the keys "id", "category_id" (texts) and "tags"
// (array of texts); an id is read as intFromString reads it. None when the text is not such an array or a record lacks or mistypes a key.
std::optional<QList<SonvaleLayerModel>> decodeLayerCatalogue(const QByteArray &json);

} // namespace sv

Q_DECLARE_METATYPE(sv::SonvaleLayerModel)
Q_DECLARE_METATYPE(sv::SonvaleCategoryModel)
Q_DECLARE_METATYPE(sv::LayerSelectedModel)
