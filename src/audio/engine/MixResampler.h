#pragma once

#include <vector>

struct SwrContext;

namespace sv::audio {

// Brings the mix from the rate the sources are mixed at to the device's, pulling the mix as the device
// asks for frames: one resampler for the whole sum instead of one for every source. Interleaved
// stereo float on both sides. Used on the output's thread only; it allocates nothing there.
class MixResampler {
public:
    // What the mix comes from: renders `frames` frames at the mix rate into `out` (at most `maxFrames`
    // at a time); true when anything sounded.
    struct Source {
        bool (*render)(void *context, float *out, int frames);
        void *context;
    };

    MixResampler(int mixRate, int deviceRate, int maxFrames);
    ~MixResampler();
    MixResampler(const MixResampler &) = delete;
    MixResampler &operator=(const MixResampler &) = delete;

    // Whether the resampler could be made (else the engine mixes at the device's rate).
    bool valid() const { return m_swr != nullptr; }
    // Fills `frames` device frames; true when any of the mix rendered for them sounded.
    bool pull(float *out, int frames, const Source &source);

private:
    int takeMade(float *out, int frames);

    SwrContext *m_swr = nullptr;
    double m_ratio = 1.0; // mix frames for one device frame
    int m_maxFrames = 0;
    std::vector<float> m_mix;  // one pull's worth of the mix
    std::vector<float> m_made; // device frames converted and not yet given
    int m_madeCapacity = 0;
    int m_madeFrom = 0;
    int m_madeFrames = 0;
};

} // namespace sv::audio
