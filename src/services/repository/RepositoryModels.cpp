#include "services/repository/RepositoryModels.h"

#include "services/JsonDecoding.h"

#include <QJsonArray>
#include <QJsonObject>

namespace sv {

std::optional<SonvaleConfirmationModel> SonvaleConfirmationModel::decode(const QJsonValue &value, QString *error)
{
    json::JsonObjectReader reader(value, error);
    SonvaleConfirmationModel model;
    if (!reader.optional("success", model.success) || !reader.optional("message", model.message) ||
        !reader.optional("code", model.code))
        return std::nullopt;
    return model;
}

QJsonValue SonvaleConfirmationModel::encode() const
{
    QJsonObject object;
    if (success)
        object.insert(QStringLiteral("success"), *success);
    if (message)
        object.insert(QStringLiteral("message"), *message);
    if (code)
        object.insert(QStringLiteral("code"), *code);
    return object;
}

std::optional<SonvaleUniqueLayerModel> SonvaleUniqueLayerModel::decode(const QJsonValue &value, QString *error)
{
    json::JsonObjectReader reader(value, error);
    SonvaleUniqueLayerModel model;
    if (!reader.required("layer_id", model.id) || !reader.requiredVerbatim("image_url", model.image) ||
        !reader.requiredVerbatim("audio_url", model.audio))
        return std::nullopt;
    return model;
}

QJsonValue SonvaleUniqueLayerModel::encode() const
{
    return QJsonObject{
        {QStringLiteral("layer_id"), id}, {QStringLiteral("image_url"), image}, {QStringLiteral("audio_url"), audio}};
}

std::optional<SonvaleLayerModel2> SonvaleLayerModel2::decode(const QJsonValue &value, QString *error)
{
    json::JsonObjectReader reader(value, error);
    SonvaleLayerModel2 model;
    if (!reader.required("layer_data", model.layers))
        return std::nullopt;
    return model;
}

QJsonValue SonvaleLayerModel2::encode() const
{
    QJsonArray array;
    for (const auto &layer : layers)
        array.append(layer.encode());
    return QJsonObject{{QStringLiteral("layer_data"), array}};
}

} // namespace sv
