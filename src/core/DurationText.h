#pragma once

#include <QString>

namespace sv {

// A number of seconds as a clock: "mm:ss" below an hour, "hh:mm:ss" from an hour up (hours may take
// more than two digits). The value is truncated toward zero. Zero, NaN, infinities, negative values
// and values beyond a 64-bit count of seconds all give "00:00".
QString durationText(double seconds);

} // namespace sv
