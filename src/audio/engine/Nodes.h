#pragma once

#include "audio/engine/Media.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace sv::audio {

class Engine;

namespace detail {
class NodeImpl;
struct Event;
} // namespace detail

// A node of the engine's graph, used on the main thread. Its sound is made by a render-side twin that
// the audio thread owns; every change travels there as a command. A node starts unconnected; connect
// it to a mixer or an EQ with Engine::connect. Destroying the handle takes the node out of the graph.
class Node {
public:
    virtual ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    Engine &engine() const { return *m_engine; }

protected:
    Node(Engine &engine, detail::NodeImpl *impl);
    virtual void onEvent(const detail::Event &event);

    Engine *m_engine;
    detail::NodeImpl *m_impl;

    friend class Engine;
};

// Plays scheduled PCM buffers (a stand-in for the platform's player node). A looping buffer repeats
// sample-exactly until another buffer is scheduled behind it; that one then starts exactly at the
// next loop boundary. A one-shot buffer is followed without a gap by the buffer scheduled behind it.
// At most one buffer waits behind the playing one: scheduling again replaces the waiting buffer.
class PlayerNode : public Node {
public:
    explicit PlayerNode(Engine &engine);
    ~PlayerNode() override;

    enum class Loop { once, loops };
    // `completion` runs on the main thread when the buffer has played out, was replaced at a loop
    // boundary, or was dropped by stop() or by a later schedule.
    void scheduleBuffer(PcmBufferPtr buffer, Loop loop = Loop::once, std::function<void()> completion = {});
    void play();
    void pause();
    // Stops and drops every scheduled buffer (their completions run); the next play starts afresh.
    void stop();
    bool isPlaying() const { return m_playing; }

    void setVolume(float volume); // 0..1, ramped
    float volume() const { return m_volume; }

    // Frames rendered since the last stop (sample time of the node).
    std::int64_t sampleTime() const;
    // Position inside the playing buffer, in frames.
    std::int64_t framePosition() const;
    // Called on the main thread each time a looping buffer starts another pass.
    std::function<void()> onLoopWrapped;

protected:
    void onEvent(const detail::Event &event) override;

private:
    struct Pending {
        std::uint64_t id;
        std::function<void()> completion;
    };
    std::deque<Pending> m_pending;
    std::uint64_t m_nextId = 1;
    bool m_playing = false;
    float m_volume = 1.0f;
};

// Sums its inputs and applies its output volume.
class MixerNode : public Node {
public:
    explicit MixerNode(Engine &engine);
    void setOutputVolume(float volume); // ramped
    float outputVolume() const { return m_volume; }

private:
    float m_volume = 1.0f;
};

// One band of a parametric equaliser: an RBJ biquad. Only the low-pass and the peaking types exist;
// `gain` (dB) applies to the peaking type. A bypassed band passes its input unchanged, bit for bit.
class EqNode : public Node {
public:
    enum class FilterType { lowPass, parametric };
    explicit EqNode(Engine &engine);

    void setFilterType(FilterType type);
    void setFrequency(float hz);
    // Bandwidth in octaves (the platform's parameter), or Q directly; the later call wins.
    void setBandwidth(float octaves);
    void setQ(float q);
    void setGain(float dB);
    void setBypass(bool bypass);

    FilterType filterType() const { return m_type; }
    float frequency() const { return m_frequency; }
    float q() const { return m_q; }
    float gain() const { return m_gain; }
    bool bypass() const { return m_bypass; }

    // Q of a band `octaves` wide at `frequency` for the engine's rate.
    static float qFromBandwidth(float octaves, float frequency, int sampleRate);

private:
    void apply();
    FilterType m_type = FilterType::lowPass;
    float m_frequency = 8000.0f;
    float m_q = 0.70710678f;
    float m_gain = 0.0f;
    bool m_bypass = false;
};

} // namespace sv::audio
