#include "designsystem/kit/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv::motion {

double springValue(double from, double to, double t, double response)
{
    if (t <= 0 || !(response > 0))
        return t <= 0 ? from : to;
    const double omega = 2 * std::numbers::pi / response;
    const double wt = omega * t;
    return to + (from - to) * (1 + wt) * std::exp(-wt);
}

double trackDuration(const QList<SpringKeyframe> &track)
{
    double total = 0;
    for (const SpringKeyframe &k : track)
        total += std::max(0.0, k.duration);
    return total;
}

double trackValue(double start, const QList<SpringKeyframe> &track, double t)
{
    if (!(t > 0) || track.isEmpty())
        return start;
    double value = start;
    double begin = 0;
    for (qsizetype i = 0; i < track.size(); ++i) {
        const SpringKeyframe &k = track[i];
        const double length = std::max(0.0, k.duration);
        const bool last = i == track.size() - 1;
        if (t < begin + length || last)
            return springValue(value, k.target, t - begin);
        value = springValue(value, k.target, length);
        begin += length;
    }
    return value;
}

QList<SpringKeyframe> TipKeyframes::scaleTrack() const
{
    return {{s0, duration1}, {0.9, duration1}, {0.9, duration2}, {s0, duration1}, {s0, duration3}};
}

QList<SpringKeyframe> TipKeyframes::offsetTrack() const
{
    return {{y0, duration3}, {-y0, duration3}, {-y0, duration1}, {y0, duration4}};
}

double TipKeyframes::cycle() const { return std::max(trackDuration(scaleTrack()), trackDuration(offsetTrack())); }

double TipKeyframes::timeInCycle(double t) const
{
    const double length = cycle();
    if (!(length > 0) || !std::isfinite(t) || t < 0)
        return 0;
    return std::fmod(t, length);
}

double TipKeyframes::scaleAt(double t) const { return trackValue(s0, scaleTrack(), timeInCycle(t)); }

double TipKeyframes::offsetAt(double t) const { return trackValue(y0, offsetTrack(), timeInCycle(t)); }

double easeInOut(double x)
{
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    // Solve the Bezier's x(u) = x for u by bisection, then return y(u).
    constexpr double x1 = 0.42, x2 = 0.58, y1 = 0.0, y2 = 1.0;
    auto bezier = [](double u, double p1, double p2) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    double lo = 0, hi = 1, u = x;
    for (int i = 0; i < 40; ++i) {
        u = (lo + hi) / 2;
        if (bezier(u, x1, x2) < x)
            lo = u;
        else
            hi = u;
    }
    return bezier(u, y1, y2);
}

double ringScale(double t, double delay)
{
    if (!std::isfinite(t) || t < delay)
        return 0;
    return easeInOut(std::fmod(t - delay, ringPeriod) / ringPeriod);
}

} // namespace sv::motion
