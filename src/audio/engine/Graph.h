#pragma once

// Render-side internals of the engine: what the audio thread owns. Not for use outside the engine.

#include "audio/engine/Media.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sv::audio {

class Node;

namespace detail {

constexpr int kMaxBlock = 4096;    // frames rendered in one pass; larger requests are split
constexpr int kRampFrames = 480;   // a gain change is spread over this many frames (10 ms at 48 kHz)
constexpr int kMaxInputs = 32;

enum class CommandType : std::uint8_t {
    connect,    // node -> other (a mixer or an EQ)
    disconnect, // node from its parent
    destroy,    // node leaves the graph; handed back for freeing
    gain,       // value[0] = gain
    play,
    pause,
    stop,
    schedule,   // buffer, id, flag = loops
    eq,         // value[0..2] = frequency, q, gain dB; flag = bypass; id = filter type
};

struct Command {
    CommandType type;
    bool flag = false;
    class NodeImpl *node = nullptr;
    class NodeImpl *other = nullptr;
    const PcmBuffer *buffer = nullptr;
    std::uint64_t id = 0;
    float value[3] = {0, 0, 0};
};

enum class EventType : std::uint8_t {
    free,          // node may be deleted on the main thread
    releaseBuffer, // the audio thread no longer reads `buffer`
    segmentDone,   // segment `id` played out, was replaced at a wrap, or was stopped
    wrapped,       // a looping segment started another pass
    ended,         // a stream item played to its end
    starved,       // a playing stream item ran out of decoded sound before its end (once each time)
};

struct Event {
    EventType type;
    class NodeImpl *node = nullptr;
    const PcmBuffer *buffer = nullptr;
    std::uint64_t id = 0;
};

class EventSink {
public:
    virtual void post(const Event &event) = 0;

protected:
    ~EventSink() = default;
};

// A linear gain ramp: each change of target is reached over kRampFrames frames.
struct GainRamp {
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int remaining = 0;

    void set(float value)
    {
        target = value;
        remaining = kRampFrames;
        step = (target - current) / float(kRampFrames);
    }
    void jump(float value)
    {
        current = target = value;
        remaining = 0;
    }
    bool silent() const { return remaining == 0 && current == 0.0f; }

    // acc[i] += src[i] * gain, over `frames` stereo frames.
    void mixInto(float *__restrict acc, const float *__restrict src, int frames)
    {
        mixScaled<true>(acc, src, frames, 1.0f);
    }
    // The same from 16-bit samples worth `scale` each (the scale folds into the gain).
    void mixInto(float *__restrict acc, const std::int16_t *__restrict src, int frames, float scale)
    {
        mixScaled<true>(acc, src, frames, scale);
    }
    // out[i] = src[i] * gain: the same sound written over what `out` held, which need not be cleared first.
    void writeInto(float *__restrict out, const float *__restrict src, int frames)
    {
        mixScaled<false>(out, src, frames, 1.0f);
    }
    void writeInto(float *__restrict out, const std::int16_t *__restrict src, int frames, float scale)
    {
        mixScaled<false>(out, src, frames, scale);
    }
    // Whether mixInto would add `src` unchanged.
    bool unity() const { return remaining == 0 && current == 1.0f; }

    // acc[k] += src[k] over `count` samples, in fixed-size groups a compiler vectorises at -O2.
    static void addInto(float *__restrict acc, const float *__restrict src, int count)
    {
        int k = 0;
        for (; k + 8 <= count; k += 8)
            for (int j = 0; j < 8; ++j)
                acc[k + j] += src[k + j];
        for (; k < count; ++k)
            acc[k] += src[k];
    }
    template<typename S>
    static void scaleInto(float *__restrict acc, const S *__restrict src, int count, float g)
    {
        scaled<true>(acc, src, count, g);
    }

private:
    // acc[k] += src[k] * g (Add), or acc[k] = src[k] * g, over `count` samples.
    template<bool Add, typename S>
    static void scaled(float *__restrict acc, const S *__restrict src, int count, float g)
    {
        int k = 0;
        for (; k + 8 <= count; k += 8)
            for (int j = 0; j < 8; ++j)
                put<Add>(acc[k + j], float(src[k + j]) * g);
        for (; k < count; ++k)
            put<Add>(acc[k], float(src[k]) * g);
    }
    template<bool Add>
    static void put(float &to, float value)
    {
        if constexpr (Add)
            to += value;
        else
            to = value;
    }

    template<bool Add, typename S>
    void mixScaled(float *__restrict acc, const S *__restrict src, int frames, float scale)
    {
        int i = 0;
        if (remaining > 0) {
            // The gain of frame i of the ramp is computed, not accumulated, so the loop vectorises.
            const int n = frames < remaining ? frames : remaining;
            const float start = current;
            const float s = step;
            for (; i + 4 <= n; i += 4)
                for (int j = 0; j < 4; ++j) {
                    const float g = (start + s * float(i + j + 1)) * scale;
                    put<Add>(acc[2 * (i + j)], float(src[2 * (i + j)]) * g);
                    put<Add>(acc[2 * (i + j) + 1], float(src[2 * (i + j) + 1]) * g);
                }
            for (; i < n; ++i) {
                const float g = (start + s * float(i + 1)) * scale;
                put<Add>(acc[2 * i], float(src[2 * i]) * g);
                put<Add>(acc[2 * i + 1], float(src[2 * i + 1]) * g);
            }
            remaining -= n;
            current = remaining == 0 ? target : start + s * float(n);
        }
        const float g = current * scale;
        const int rest = 2 * (frames - i);
        if constexpr (std::is_same_v<S, float>) {
            if (g == 1.0f) {
                if constexpr (Add)
                    addInto(acc + 2 * i, src + 2 * i, rest);
                else
                    std::memcpy(acc + 2 * i, src + 2 * i, sizeof(float) * std::size_t(rest));
                return;
            }
        }
        if (g != 0.0f)
            scaled<Add>(acc + 2 * i, src + 2 * i, rest, g);
        else if constexpr (!Add)
            std::memset(acc + 2 * i, 0, sizeof(float) * std::size_t(rest));
    }

public:
    // Moves the ramp on by `frames` without producing sound.
    void skip(int frames)
    {
        if (remaining > frames) {
            current += step * float(frames);
            remaining -= frames;
        } else {
            remaining = 0;
            current = target;
        }
    }
};

// One node of the graph as the audio thread sees it. `mixInto` adds the node's output for `frames`
// frames to `acc` and returns false when the node produced nothing (it then costs nothing further).
// `writeInto` writes it over whatever `out` held, which spares the first sound of a sum the clearing
// of its buffer; when it returns false (nothing produced), `out` holds nothing defined.
class NodeImpl {
public:
    virtual ~NodeImpl() = default;
    virtual bool mixInto(float *acc, int frames) = 0;
    virtual bool writeInto(float *out, int frames)
    {
        std::memset(out, 0, sizeof(float) * std::size_t(frames) * 2);
        return mixInto(out, frames);
    }
    // Whether the node may produce sound in a later block without a further command (a source that
    // plays, or a node that feeds from one). When no node of the graph is active, the output may rest.
    virtual bool active() const { return false; }
    virtual void handle(const Command &command, EventSink &events) = 0;
    // The node leaves the graph: hand back what it holds.
    virtual void retire(EventSink &events) { (void)events; }
    virtual void addInput(NodeImpl *input) { (void)input; }
    virtual void removeInput(NodeImpl *input) { (void)input; }

    NodeImpl *parent = nullptr; // audio thread only
    Node *owner = nullptr;      // main thread only: the handle that events go to
};

} // namespace detail
} // namespace sv::audio
