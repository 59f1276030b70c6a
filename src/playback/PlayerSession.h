#pragma once

#include "services/SonvaleModels.h"

#include <QString>

#include <optional>

namespace sv {

// The listener's place and temperature texts, from the weather of a next-track answer.
struct PlayerSession {
    QString location; // the region, cut to 25 characters and followed by "..." when longer
    QString weatherC; // "<condition>, <temperature>°C"
    QString weatherF; // "<condition>, <temperature>°F"

    bool operator==(const PlayerSession &) const = default;
};

// The session of a weather; the empty session when the weather is absent or lacks a non-empty region,
// either temperature or the condition.
PlayerSession makePlayerSession(const std::optional<WeatherModel> &weather);

// The Now Playing title: the place, ", ", then the Celsius text when `usesMetricSystem`, else the
// Fahrenheit text.
QString nowPlayingTitle(const PlayerSession &session, bool usesMetricSystem);

// A temperature as the shortest decimal text that reads back to the same value, with ".0" for whole
// values (21.0, 18.5, -3.25).
QString temperatureText(double value);

} // namespace sv
