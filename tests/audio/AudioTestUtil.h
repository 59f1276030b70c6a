#pragma once

#include "TestSupport.h"
#include "OfflineRender.h"
#include "audio/engine/Engine.h"

#include <QString>

#include <cmath>
#include <numbers>
#include <vector>

namespace sv::test {

inline QString fixture(const char *name) { return QStringLiteral(SV_AUDIO_FIXTURES "/") + QLatin1String(name); }

// Frequency of the left channel from its upward zero crossings.
inline double frequencyLeft(const std::vector<float> &s, int rate, std::size_t fromFrame, std::size_t toFrame)
{
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = fromFrame + 1; i < toFrame; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0;
}

// A stereo buffer filled by `f(frame)`.
template<typename F>
audio::PcmBufferPtr makeBuffer(int frames, F f, int rate = 48000)
{
    auto b = std::make_shared<audio::PcmBuffer>();
    b->sampleRate = rate;
    b->samples.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        b->samples[2 * std::size_t(i)] = b->samples[2 * std::size_t(i) + 1] = float(f(i));
    return b;
}

inline audio::PcmBufferPtr sineBuffer(double hz, int frames, double amplitude = 0.5, int rate = 48000)
{
    return makeBuffer(frames, [&](int i) { return amplitude * std::sin(2 * std::numbers::pi * hz * i / rate); }, rate);
}

} // namespace sv::test
