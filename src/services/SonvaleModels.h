/*
 * Holds one decoded backend answer as a tree of values, with SonvaleUserRequestModel at its root.
 * Each model owns its parts, so a copy stays valid on its own, and each is defined before the
 * model that contains it because a member needs a complete type. A plain member is one that
 * decoding requires; an optional one is empty when the JSON member is absent or null. The defaults
 * of plain members are thus seen only in a model built by hand.
 */
#pragma once

// The answer of the next-track request and the models nested in it. Plain values; each decodes
// strictly from JSON (see JsonDecoding.h), with the member names the backend uses.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace sv {

struct SoundscapesModel {
    QString main;
    QString layer;
    QString songName;
    QString artistName;
    qint64 frequency = 0;
    std::optional<QString> weather;

    // Callers that do not need the reason for a failure may omit the error, as the root model does
    // for this type.
    static std::optional<SoundscapesModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const SoundscapesModel &) const = default;
};

struct ConditionModel {
    QString text;
    QString icon;

    static std::optional<ConditionModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const ConditionModel &) const = default;
};

struct WeatherModel {
    // Each reading can be missing separately, so test each one before use, even when a
    // WeatherModel is there.
    std::optional<QString> region;
    std::optional<double> tempC;
    std::optional<double> tempF;
    std::optional<ConditionModel> condition;
    std::optional<double> lat;
    std::optional<double> lon; // JSON "lng"

    static std::optional<WeatherModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const WeatherModel &) const = default;
};

struct GeneralModel {
    QString uid;
    QString firstName;
    std::optional<QString> lastName;
    QString createdAt;
    QString email;
    bool affiliate = false;

    static std::optional<GeneralModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const GeneralModel &) const = default;
};

struct PreferencesModel {
    // Defined ahead of the members because the optional that holds a Wizard needs its complete
    // type.
    struct Wizard {
        std::optional<QString> profession;
        std::optional<float> detune;
        std::optional<float> frequency;
        std::optional<qint64> square;

        static std::optional<Wizard> decode(const QJsonValue &value, QString *error = nullptr);
        bool operator==(const Wizard &) const = default;
    };

    qint64 userLayer = 0;
    QString tempUnit;
    // Volumes are kept as sent, with no range applied; only a number too large for a float, such
    // as 1e39, fails.
    float lastMainVol = 0;
    float lastEnvVol = 0;
    float lastLayerVol = 0;
    float lastWeatherVol = 0;
    bool weatherSync = false;
    // An empty JSON array gives an empty list, which is distinct from no list at all.
    std::optional<QList<qint64>> favorites;
    std::optional<Wizard> wizard;

    static std::optional<PreferencesModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const PreferencesModel &) const = default;
};

using WizardModel = PreferencesModel::Wizard;

struct UserDataModel {
    GeneralModel general;
    PreferencesModel preferences;

    static std::optional<UserDataModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const UserDataModel &) const = default;
};

struct SonvaleUserRequestModel {
    // Reports what the backend said, not whether decoding worked: check it even when decode
    // returns a model.
    bool success = false;
    std::optional<QString> message;
    std::optional<qint64> assetsExpirationSEC;
    std::optional<QString> platform;
    std::optional<SoundscapesModel> soundscapes; // lenient: an undecodable object leaves it absent
    std::optional<UserDataModel> userData;
    std::optional<WeatherModel> weather;

    static std::optional<SonvaleUserRequestModel> decode(const QJsonValue &value, QString *error = nullptr);
    bool operator==(const SonvaleUserRequestModel &) const = default;
};

} // namespace sv
