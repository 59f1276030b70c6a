#pragma once

#include <QList>

namespace sv::motion {

// A keyframe that carries a value from where the previous one left it toward `target` on a
// bounce-free spring started at rest, occupying `duration` seconds of the timeline.
struct SpringKeyframe {
    double target;
    double duration;
};

// The response (period of the undamped spring) of the keyframe springs, in seconds.
inline constexpr double keyframeSpringResponse = 0.5;

// A critically damped spring of `response` seconds, started at rest at `from`, after `t` seconds.
double springValue(double from, double to, double t, double response = keyframeSpringResponse);

// The total duration of a track.
double trackDuration(const QList<SpringKeyframe> &track);

// The value of a track that starts at `start`, `t` seconds into it. Past its end the last keyframe's
// spring keeps heading for its target; before 0 the value is `start`.
double trackValue(double start, const QList<SpringKeyframe> &track, double t);

// The bobbing of an animated tip: the scale track and the offset track run side by side from the
// start of each cycle; a cycle lasts as long as the longer track.
struct TipKeyframes {
    double y0 = 0;        // vertical offset at the start of a cycle, points downwards
    double s0 = 1;        // scale at the start of a cycle
    double duration1 = 0; // the scale's first hold, shrink and return; the offset's hold at -y0
    double duration2 = 0; // how long the scale holds its shrunk size
    double duration3 = 0; // the scale's last hold; the offset's first hold and its move to -y0
    double duration4 = 0; // the offset's move back to y0

    QList<SpringKeyframe> scaleTrack() const;
    QList<SpringKeyframe> offsetTrack() const;
    double cycle() const;
    // The scale and offset `t` seconds after the animation started (cycles repeat from y0 and s0).
    double scaleAt(double t) const;
    double offsetAt(double t) const;
    // The opacity that goes with a scale: 1.8 - s.
    static double opacityFor(double scale) { return 1.8 - scale; }

private:
    double timeInCycle(double t) const;
};

// SVCircleWave's rings: each grows from a point to its full frame in 1.5 s on an ease-in-out curve and
// starts again, after an initial delay. The scale of a ring `t` seconds after it appeared.
inline constexpr double ringPeriod = 1.5;
double ringScale(double t, double delay);

// The platform's ease-in-out curve (cubic Bezier 0.42, 0, 0.58, 1) at progress x in 0..1.
double easeInOut(double x);

} // namespace sv::motion
