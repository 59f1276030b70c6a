#include "audio/engine/MixResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sv::audio {

MixResampler::MixResampler(int mixRate, int deviceRate, int maxFrames) : m_ratio(double(mixRate) / deviceRate), m_maxFrames(maxFrames)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_FLT, deviceRate, &stereo, AV_SAMPLE_FMT_FLT, mixRate, 0, nullptr) < 0
        || swr_init(m_swr) < 0) {
        swr_free(&m_swr);
        return;
    }
    m_madeCapacity = swr_get_out_samples(m_swr, maxFrames) + 64;
    m_mix.assign(std::size_t(maxFrames) * 2, 0.0f);
    m_made.assign(std::size_t(m_madeCapacity) * 2, 0.0f);
    // One block of silence through it here, so that its own buffers have their largest size before the
    // output's thread calls on it (what comes out is dropped; its history is silence, as at a start).
    const auto *in = reinterpret_cast<const std::uint8_t *>(m_mix.data());
    auto *made = reinterpret_cast<std::uint8_t *>(m_made.data());
    if (swr_convert(m_swr, &made, m_madeCapacity, &in, maxFrames) < 0)
        swr_free(&m_swr);
}

MixResampler::~MixResampler() { swr_free(&m_swr); }

int MixResampler::takeMade(float *out, int frames)
{
    const int n = std::min(frames, m_madeFrames);
    std::memcpy(out, m_made.data() + 2 * std::size_t(m_madeFrom), sizeof(float) * 2 * std::size_t(n));
    m_madeFrom += n;
    m_madeFrames -= n;
    return n;
}

bool MixResampler::pull(float *out, int frames, const Source &source)
{
    bool sounded = false;
    int done = takeMade(out, frames);
    while (done < frames) {
        // The mix for what is missing (rounded up: what it makes beyond that is given next time).
        const int in = std::clamp(int(std::ceil((frames - done) * m_ratio)), 1, m_maxFrames);
        sounded = source.render(source.context, m_mix.data(), in) || sounded;
        const auto *from = reinterpret_cast<const std::uint8_t *>(m_mix.data());
        auto *to = reinterpret_cast<std::uint8_t *>(m_made.data());
        const int made = swr_convert(m_swr, &to, m_madeCapacity, &from, in);
        if (made < 0) { // cannot happen with the buffers it was made for; silence rather than garbage
            std::memset(out + 2 * std::size_t(done), 0, sizeof(float) * 2 * std::size_t(frames - done));
            break;
        }
        m_madeFrom = 0;
        m_madeFrames = made;
        done += takeMade(out + 2 * std::size_t(done), frames - done);
    }
    return sounded;
}

} // namespace sv::audio
