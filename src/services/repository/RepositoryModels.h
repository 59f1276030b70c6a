#pragma once

// The answers of the account and settings calls and of the layer request.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace sv {

// The answer of every account and settings call; every member may be missing.
struct SonvaleConfirmationModel {
    std::optional<bool> success;
    std::optional<QString> message;
    std::optional<QString> code;

    static std::optional<SonvaleConfirmationModel> decode(const QJsonValue &value, QString *error = nullptr);
    QJsonValue encode() const;
    bool operator==(const SonvaleConfirmationModel &) const = default;
};

// One layer's file addresses.
struct SonvaleUniqueLayerModel {
    qint64 id = 0; // "layer_id"
    QString image; // "image_url"
    QString audio; // "audio_url"

    static std::optional<SonvaleUniqueLayerModel> decode(const QJsonValue &value, QString *error = nullptr);
    QJsonValue encode() const;
    bool operator==(const SonvaleUniqueLayerModel &) const = default;
};

// The answer of "/layers".
struct SonvaleLayerModel2 {
    QList<SonvaleUniqueLayerModel> layers; // "layer_data"

    static std::optional<SonvaleLayerModel2> decode(const QJsonValue &value, QString *error = nullptr);
    QJsonValue encode() const;
    bool operator==(const SonvaleLayerModel2 &) const = default;
};

} // namespace sv
