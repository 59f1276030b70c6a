#include "DurationText.h"

#include <cmath>
#include <cstdint>

namespace sv {

QString durationText(double seconds)
{
    // 2^63 is the first double past the range of a signed 64-bit count; casting it (or NaN, or an
    // infinity) is undefined, so everything outside (0, 2^63) is treated as no time at all.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(seconds > 0.0) || !(seconds < kLimit))
        return QStringLiteral("00:00");

    const auto total = static_cast<std::int64_t>(seconds);
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t secs = total % 60;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (total >= 3600)
        return two(total / 3600) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
    return two(minutes) + QLatin1Char(':') + two(secs);
}

} // namespace sv
