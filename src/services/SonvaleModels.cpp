/*
 * Turns the backend's JSON answer into nested value models. Each decode wraps its value in a
 * JsonObjectReader and chains the member reads with ||, so the first failure ends the chain and
 * the caller gets nothing instead of a half-filled model. The outer decodes reach most of the
 * nested ones through the reader, which puts the member's name in front of the inner reason on the
 * way out.
 */
#include "services/SonvaleModels.h"

#include "services/JsonDecoding.h"

namespace sv {

using json::JsonObjectReader;

std::optional<SoundscapesModel> SoundscapesModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    SoundscapesModel m;
    // The frequency must be integral: 432.0 is taken as 432, while 432.5 fails the whole object.
    if (!r.requiredVerbatim("main", m.main) || !r.required("layer", m.layer) || !r.required("song_name", m.songName)
        || !r.required("artist_name", m.artistName) || !r.required("frequency", m.frequency)
        || !r.optional("weather", m.weather))
        return std::nullopt;
    return m;
}

std::optional<ConditionModel> ConditionModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    ConditionModel m;
    if (!r.required("text", m.text) || !r.requiredVerbatim("icon", m.icon))
        return std::nullopt;
    return m;
}

std::optional<WeatherModel> WeatherModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    WeatherModel m;
    // With every member optional, an empty object decodes to a model without values. A value that
    // is not an object still fails, at the first read.
    if (!r.optional("region", m.region) || !r.optional("temp_c", m.tempC) || !r.optional("temp_f", m.tempF)
        || !r.optional("condition", m.condition) || !r.optional("lat", m.lat) || !r.optional("lng", m.lon))
        return std::nullopt;
    return m;
}

std::optional<GeneralModel> GeneralModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    GeneralModel m;
    if (!r.requiredVerbatim("uid", m.uid) || !r.required("first_name", m.firstName) || !r.optional("last_name", m.lastName)
        || !r.required("created_at", m.createdAt) || !r.required("email", m.email)
        || !r.required("affiliate", m.affiliate))
        return std::nullopt;
    return m;
}

std::optional<PreferencesModel::Wizard> PreferencesModel::Wizard::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    Wizard m;
    if (!r.optional("profession", m.profession) || !r.optional("detune", m.detune)
        || !r.optional("frequency", m.frequency) || !r.optional("square", m.square))
        return std::nullopt;
    return m;
}

std::optional<PreferencesModel> PreferencesModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    PreferencesModel m;
    // A wrong list element is reported by its index: [3, "x"] as the favorites gives
    // "fav_envs_v2[1]: expected an integer".
    if (!r.required("user_layer_sonvale", m.userLayer) || !r.required("temp_unit", m.tempUnit)
        || !r.required("last_main_vol", m.lastMainVol) || !r.required("last_env_vol", m.lastEnvVol)
        || !r.required("last_layer_vol", m.lastLayerVol) || !r.required("last_weather_vol", m.lastWeatherVol)
        || !r.required("weather_sync", m.weatherSync) || !r.optional("fav_envs_v2", m.favorites)
        || !r.optional("wizard", m.wizard))
        return std::nullopt;
    return m;
}

std::optional<UserDataModel> UserDataModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    UserDataModel m;
    // Reasons gain a step per level: a missing uid reads "general.uid: required member missing or
    // null" here, and starts with "user_data." one level up.
    if (!r.required("general", m.general) || !r.required("preferences", m.preferences))
        return std::nullopt;
    return m;
}

std::optional<SonvaleUserRequestModel> SonvaleUserRequestModel::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader r(value, error);
    SonvaleUserRequestModel m;
    // A success of false is still a decoded answer. A user_data or weather that is present but
    // malformed fails all of it, unlike the soundscapes below.
    if (!r.required("success", m.success) || !r.optional("assets_expiration_sec", m.assetsExpirationSEC)
        || !r.optional("platform", m.platform) || !r.optional("user_data", m.userData)
        || !r.optional("weather", m.weather))
        return std::nullopt;
    // Lenient: a soundscapes value that does not decode is left out and decoding goes on.
    m.soundscapes = SoundscapesModel::decode(r.object().value(QStringLiteral("soundscapes")));
    // The soundscapes were decoded without an error pointer, so a failure there leaves no reason
    // in the caller's error.
    if (!r.optional("message", m.message))
        return std::nullopt;
    return m;
}

} // namespace sv
