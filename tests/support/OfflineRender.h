#pragma once

// Offline rendering for tests that measure sound (header only; the test links the audio engine).

#include "TestSupport.h"

#include "audio/engine/Engine.h"
#include "audio/engine/StreamPlayer.h"

#include <gtest/gtest.h>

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

// Waits (in real time) until the player's item has told the main thread its status and, when it
// plays, holds `seconds` of decoded sound (or the rest of the item) for the next render; then runs
// what the status report set off. The next render and the player's timers then depend on the manual
// clock alone, not on how fast the decoder happened to be.
inline void waitForDecoder(audio::StreamPlayer *p, double seconds)
{
    // A queued item decodes only once it plays: nothing to wait for before that.
    if (p && p->hasItem() && p->isLoading()) {
        const bool ready = waitUntil(
            [&] {
                return p->status() == audio::ItemStatus::failed ||
                       (p->status() == audio::ItemStatus::readyToPlay &&
                        (p->bufferedSeconds() >= seconds || p->isFullyBuffered()));
            },
            30000);
        EXPECT_TRUE(ready) << "no decoded sound from " << p->itemLocation().toStdString();
    }
    settle();
}

} // namespace sv::test
