#pragma once

// Offline rendering for tests that measure sound (header only; the test links the audio engine).

#include "audio/engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sv::test {

// Renders `frames` frames offline and delivers the engine's reports.
inline std::vector<float> renderFrames(audio::Engine &engine, int frames, int block = 1024)
{
    std::vector<float> out(std::size_t(frames) * 2);
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        engine.render(out.data() + 2 * done, n);
        engine.pump();
    }
    return out;
}

// Root mean square of the left channel.
inline double rmsLeft(const std::vector<float> &s, std::size_t fromFrame = 0, std::size_t toFrame = SIZE_MAX)
{
    toFrame = std::min(toFrame, s.size() / 2);
    double sum = 0;
    for (std::size_t i = fromFrame; i < toFrame; ++i)
        sum += double(s[2 * i]) * s[2 * i];
    return toFrame > fromFrame ? std::sqrt(sum / double(toFrame - fromFrame)) : 0;
}

} // namespace sv::test
