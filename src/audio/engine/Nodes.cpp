/*
 * Renders a graph of players, mixers and EQ bands, and holds the handles that steer it. A setter
 * on a handle packs its change into a Command, and the render twin takes it in through handle().
 * Sound is pulled from the far end: a mixer or EQ asks its inputs for a block through mixInto,
 * which adds, or writeInto, which overwrites, down to the players that read PCM. Both return false
 * when nothing sounded, so silent branches cost little. Events go the other way: a player posts
 * finished segments, loop wraps and buffer releases, and PlayerNode::onEvent turns the first two
 * into callbacks.
 */
#include "audio/engine/Nodes.h"

#include "audio/engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace sv::audio {

using namespace detail;

namespace {

// A linear envelope that takes a node in or out over kRampFrames, so that starting mid-sound, pausing
// and stopping never jump.
struct Envelope {
    // The gain reached at the end of the last block applied; a new ramp starts from here.
    float value = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int remaining = 0;

    // Can be called in the middle of a ramp: it leaves from the present value and takes the full
    // kRampFrames again. From 0.5 to 0 the step is -0.5 / kRampFrames.
    void rampTo(float to)
    {
        target = to;
        remaining = kRampFrames;
        step = (target - value) / float(kRampFrames);
    }
    void set(float v)
    {
        value = target = v;
        remaining = 0;
    }
    // Multiplies `frames` stereo frames of `src` by the envelope and adds them to `acc`.
    void applyInto(float *__restrict acc, const float *__restrict src, int frames)
    {
        const int n = std::min(frames, remaining);
        for (int i = 0; i < n; ++i) {
            // i + 1, so the first frame has already moved one step and the last frame of the ramp
            // lands on the target.
            const float g = value + step * float(i + 1);
            acc[2 * i] += src[2 * i] * g;
            acc[2 * i + 1] += src[2 * i + 1] * g;
        }
        if (n > 0) {
            remaining -= n;
            // Takes the target itself at the end instead of the summed steps: rounding could leave
            // 0.9999, and the player's direct path tests for exactly 1.
            value = remaining == 0 ? target : value + step * float(n);
        }
        // What follows the ramp in this block has a constant gain; at zero there is nothing to
        // add.
        if (n < frames && value != 0.0f)
            GainRamp::scaleInto(acc + 2 * n, src + 2 * n, 2 * (frames - n), value);
    }
};

// Plays one current segment with at most one waiting behind it, plus a tail that fades out what a
// stop cut off. The envelope covers resuming and pausing, while the gain carries the volume.
// Buffers are held as bare pointers and given back by posting releaseBuffer once for each.
class PlayerImpl final : public NodeImpl {
public:
    struct Segment {
        const PcmBuffer *buffer = nullptr;
        // The number PlayerNode filed the completion under; segmentDone carries it back.
        std::uint64_t id = 0;
        bool loops = false;
    };

    // Made once here so that rendering allocates nothing; a block may therefore have at most
    // kMaxBlock frames.
    PlayerImpl() : scratch(new float[kMaxBlock * 2]) {}

    bool mixInto(float *acc, int frames) override
    {
        // The tail goes first because it uses the same scratch buffer, and it sounds even when the
        // node is stopped or already plays something new.
        bool any = tail.buffer && mixTail(acc, frames);
        if (!playing || !current.buffer)
            return any;
        // Full level with no ramp running: the segments mix straight into the output. A pause in
        // progress has frames remaining, so it cannot come this way.
        if (envelope.remaining == 0 && envelope.value == 1.0f) {
            const int done = render(acc, frames);
            sampleTime.fetch_add(done, std::memory_order_relaxed);
            return true;
        }
        // Coming in or going out: through the scratch buffer, shaped by the envelope. A pause ends with
        // its ramp, so the node keeps its place there.
        const int n = pausing ? std::min(frames, envelope.remaining) : frames;
        float *buf = scratch.get();
        // Cleared because render mixes into what is there.
        std::memset(buf, 0, sizeof(float) * std::size_t(n) * 2);
        const int done = render(buf, n);
        // Only the frames really played move the envelope. With 100 frames left of a pause and a
        // block of 512, 100 are rendered, the position stops there and the other 412 stay
        // untouched.
        envelope.applyInto(acc, buf, done);
        sampleTime.fetch_add(done, std::memory_order_relaxed);
        if (pausing && envelope.remaining == 0) {
            playing = false;
            pausing = false;
            // Back to full for the next start; play sets it to zero itself when it resumes inside
            // a buffer.
            envelope.set(1.0f);
        }
        return true;
    }

    // A tail counts too: after a stop it may be all that is left to render.
    bool active() const override { return (playing && current.buffer) || tail.buffer; }

    void handle(const Command &c, EventSink &events) override
    {
        sink = &events;
        switch (c.type) {
        case CommandType::gain:
            c.flag ? gain.jump(c.value[0]) : gain.set(c.value[0]);
            break;
        case CommandType::play:
            if (!playing) {
                // Starting from rest, the volume takes its target at once; a ramp left from before
                // would be heard as a fade.
                gain.jump(gain.target);
                // Resumed in the middle of a buffer: faded in. A buffer from its start starts as it is.
                envelope.set(current.buffer && position > 0 ? 0.0f : 1.0f);
                if (envelope.value < 1.0f)
                    envelope.rampTo(1.0f);
            } else if (pausing) {
                // Play during the fade-out turns it round from the level reached, without going
                // through silence.
                envelope.rampTo(1.0f);
            }
            pausing = false;
            playing = true;
            break;
        case CommandType::pause:
            // A fade is worth rendering only if something is heard. Otherwise, as for a resume
            // whose first block has not been rendered, the node pauses at once.
            if (playing && current.buffer && !pausing && !gain.silent() && envelope.value > 0.0f) {
                pausing = true; // faded out first (see mixInto)
                envelope.rampTo(0.0f);
            } else if (!pausing) {
                playing = false;
                envelope.set(1.0f);
            }
            break;
        case CommandType::stop:
            if (playing && current.buffer && !gain.silent() && (envelope.value > 0.0f || envelope.remaining > 0)) {
                // What sounded is faded out over the ramp from where it was, beside whatever starts next.
                dropTail();
                // The tail has its own copies of gain and envelope, so commands for whatever plays
                // next do not touch the fade.
                tail = {current.buffer, position, current.loops, gain, envelope};
                tail.envelope.rampTo(0.0f);
                // The segment is reported done now, but its buffer is released in dropTail, since
                // the tail still reads the samples.
                sink->post({EventType::segmentDone, this, nullptr, current.id});
                // Emptied so that dropAll below does not finish this segment a second time; it
                // still finishes the waiting one.
                current = {};
            }
            playing = false;
            pausing = false;
            envelope.set(1.0f);
            dropAll();
            sampleTime.store(0, std::memory_order_relaxed);
            break;
        case CommandType::schedule: {
            const Segment s{c.buffer, c.id, c.flag};
            if (!current.buffer) {
                current = s;
                position = 0;
            } else {
                // The waiting segment is replaced unheard, yet it is still finished, so its
                // completion runs and its buffer is given back.
                if (next.buffer)
                    finish(next);
                next = s;
            }
            break;
        }
        default:
            break;
        }
    }

    void retire(EventSink &events) override
    {
        // A player that has had no command yet has no sink, and the drops below may post to it.
        sink = &events;
        dropTail();
        dropAll();
    }

    GainRamp gain;
    Segment current, next;
    std::int64_t position = 0;
    bool playing = false;
    bool pausing = false;
    Envelope envelope;
    EventSink *sink = nullptr;
    // Written while rendering and read by PlayerNode on another thread. Relaxed order is enough,
    // as no other data is published through these numbers.
    std::atomic<std::int64_t> sampleTime{0};
    std::atomic<std::int64_t> framePosition{0};

private:
    // What a stop cut off, fading out.
    struct Tail {
        const PcmBuffer *buffer = nullptr;
        std::int64_t position = 0;
        bool loops = false;
        GainRamp gain;
        Envelope envelope;
    };

    // Plays the scheduled segments into `out` for up to `frames` frames; returns the frames played
    // (fewer only when the last segment ran out).
    int render(float *out, int frames)
    {
        // Goes round once for each stretch up to a buffer's end. With a length of 1000, position
        // 900 and 256 frames wanted, a loop gives 100 frames, then 156 from its start. Each buffer
        // must have at least one frame: an empty loop would never advance.
        int done = 0;
        while (done < frames && current.buffer) {
            const std::int64_t length = current.buffer->frames();
            const int n = int(std::min<std::int64_t>(frames - done, length - position));
            gain.mixInto(out + 2 * done, current.buffer->samples.data() + 2 * position, n);
            position += n;
            done += n;
            if (position < length)
                continue;
            // A pass ended here, exactly at the buffer's last frame.
            position = 0;
            // Asked before the loop flag, which is what lets a waiting segment take over from a
            // loop at its boundary.
            if (next.buffer) {
                finish(current);
                current = next;
                next = {};
            } else if (current.loops) {
                sink->post({EventType::wrapped, this, nullptr, current.id});
            } else {
                finish(current);
                current = {};
            }
        }
        framePosition.store(position, std::memory_order_relaxed);
        return done;
    }

    bool mixTail(float *acc, int frames)
    {
        // Nothing is rendered past the end of the fade.
        const int n = std::min(frames, tail.envelope.remaining);
        float *buf = scratch.get();
        std::memset(buf, 0, sizeof(float) * std::size_t(n) * 2);
        int done = 0;
        while (done < n) {
            const std::int64_t length = tail.buffer->frames();
            const int m = int(std::min<std::int64_t>(n - done, length - tail.position));
            tail.gain.mixInto(buf + 2 * done, tail.buffer->samples.data() + 2 * tail.position, m);
            tail.position += m;
            done += m;
            if (tail.position < length)
                continue;
            // A one-shot has run out before its fade did. If that falls exactly on the block's
            // end, done equals n and the tail lasts until the next block, which renders nothing
            // and drops it.
            if (!tail.loops)
                break;
            tail.position = 0;
        }
        tail.envelope.applyInto(acc, buf, done);
        if (done < n || tail.envelope.remaining == 0)
            dropTail();
        return done > 0;
    }

    // Does nothing without a tail. Clearing it afterwards keeps the release from being posted
    // twice.
    void dropTail()
    {
        if (tail.buffer)
            sink->post({EventType::releaseBuffer, this, tail.buffer, 0});
        tail = {};
    }
    void finish(const Segment &s)
    {
        sink->post({EventType::segmentDone, this, nullptr, s.id});
        sink->post({EventType::releaseBuffer, this, s.buffer, 0});
    }
    void dropAll()
    {
        if (current.buffer)
            finish(current);
        if (next.buffer)
            finish(next);
        current = next = {};
        position = 0;
        framePosition.store(0, std::memory_order_relaxed);
    }

    Tail tail;
    std::unique_ptr<float[]> scratch;
};

// Sums up to kMaxInputs inputs and applies one volume. The scratch buffer is needed only while the
// gain is not at unity, since the gain must work on the finished sum.
class MixerImpl final : public NodeImpl {
public:
    MixerImpl() : scratch(new float[kMaxBlock * 2]) {}

    bool mixInto(float *acc, int frames) override
    {
        if (gain.unity()) { // at full volume the inputs add straight into the output
            bool any = false;
            // The input is called before any is looked at: the other way round, the first sounding
            // input would keep later ones from rendering and they would fall behind.
            for (int i = 0; i < count; ++i)
                any = inputs[i]->mixInto(acc, frames) || any;
            return any;
        }
        if (!sumInputs(scratch.get(), frames)) {
            // A silent block is still reported to the gain, in place of being mixed with it.
            gain.skip(frames);
            return false;
        }
        gain.mixInto(acc, scratch.get(), frames);
        return true;
    }

    bool writeInto(float *out, int frames) override
    {
        if (gain.unity())
            return sumInputs(out, frames);
        if (!sumInputs(scratch.get(), frames)) {
            gain.skip(frames);
            return false;
        }
        gain.writeInto(out, scratch.get(), frames);
        return true;
    }

    bool active() const override
    {
        for (int i = 0; i < count; ++i)
            if (inputs[i]->active())
                return true;
        return false;
    }

    void handle(const Command &c, EventSink &) override
    {
        if (c.type == CommandType::gain)
            gain.set(c.value[0]);
    }
    void addInput(NodeImpl *input) override
    {
        if (count < kMaxInputs)
            inputs[count++] = input;
    }
    void removeInput(NodeImpl *input) override
    {
        // Keeps the order of the others; an input that is not there leaves the count as it was.
        auto *end = std::remove(inputs, inputs + count, input);
        count = int(end - inputs);
    }
    void retire(EventSink &) override
    {
        // The inputs may outlive this mixer, so they must not keep pointing at it.
        for (int i = 0; i < count; ++i)
            inputs[i]->parent = nullptr;
        count = 0;
    }

    GainRamp gain;
    NodeImpl *inputs[kMaxInputs] = {};
    int count = 0;
    std::unique_ptr<float[]> scratch;

private:
    // Writes the sum of the inputs over `out`: the first input that sounds writes, the later ones add
    // (in the order of a sum into a cleared buffer). False, with `out` undefined, when none sounds.
    bool sumInputs(float *out, int frames)
    {
        int i = 0;
        bool any = false;
        // If the first input is silent and the next two sound, the second overwrites whatever the
        // first left and the third is added below. If none sounds, i has reached count and nothing
        // is added.
        while (i < count && !any)
            any = inputs[i++]->writeInto(out, frames);
        for (; i < count; ++i)
            inputs[i]->mixInto(out, frames);
        return any;
    }
};

// Runs one biquad over a single input. It needs a scratch buffer because the filter's input and
// output must not overlap.
class EqImpl final : public NodeImpl {
public:
    explicit EqImpl(int rate) : sampleRate(rate), scratch(new float[kMaxBlock * 2]) {}

    bool mixInto(float *acc, int frames) override
    {
        if (!input)
            return false;
        float *buf = scratch.get();
        if (!input->writeInto(buf, frames)) {
            std::memset(z, 0, sizeof z); // silence: the filter's memory has nothing to ring out
            return false;
        }
        if (bypass) {
            GainRamp::addInto(acc, buf, 2 * frames);
            return true;
        }
        filter<true>(acc, buf, frames);
        return true;
    }

    bool writeInto(float *out, int frames) override
    {
        // Bypassed, the input writes straight into `out`; filtered, into the scratch the filter reads.
        if (!input || !input->writeInto(bypass ? out : scratch.get(), frames)) {
            std::memset(z, 0, sizeof z);
            return false;
        }
        if (!bypass)
            filter<false>(out, scratch.get(), frames);
        return true;
    }

    bool active() const override { return input && input->active(); }

    // Transposed direct form II; both channels in one pass, so their two chains overlap. Adds the
    // result to `acc` (Add) or writes it there.
    template<bool Add>
    void filter(float *__restrict acc, const float *__restrict in, int frames)
    {
        const float c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
        float l1 = z[0][0], l2 = z[0][1], r1 = z[1][0], r2 = z[1][1];
        for (int i = 0; i < frames; ++i) {
            const float xl = in[2 * i], xr = in[2 * i + 1];
            const float yl = c0 * xl + l1, yr = c0 * xr + r1;
            // The order matters: this needs l2 from the previous frame, so l2 is renewed
            // afterwards.
            l1 = c1 * xl - d1 * yl + l2;
            r1 = c1 * xr - d1 * yr + r2;
            l2 = c2 * xl - d2 * yl;
            r2 = c2 * xr - d2 * yr;
            if constexpr (Add) {
                acc[2 * i] += yl;
                acc[2 * i + 1] += yr;
            } else {
                acc[2 * i] = yl;
                acc[2 * i + 1] = yr;
            }
        }
        // Kept for the next block, so the filter runs on across block borders.
        z[0][0] = l1;
        z[0][1] = l2;
        z[1][0] = r1;
        z[1][1] = r2;
    }

    void handle(const Command &c, EventSink &) override
    {
        if (c.type != CommandType::eq)
            return;
        bypass = c.flag;
        // RBJ audio EQ cookbook.
        const double nyquist = sampleRate / 2.0;
        // Keeps w0 strictly between 0 and pi, where the sine is positive, so alpha does not
        // vanish. At 48000 Hz the highest frequency is 23976.
        const double f = std::clamp(double(c.value[0]), 10.0, nyquist * 0.999);
        const double q = std::max(double(c.value[1]), 0.01);
        const double w0 = 2.0 * std::numbers::pi * f / sampleRate;
        const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
        double nb0, nb1, nb2, na0, na1, na2;
        // The id carries the filter type, as set in EqNode::apply.
        if (c.id == 0) { // low-pass
            nb0 = (1 - cw) / 2;
            nb1 = 1 - cw;
            nb2 = (1 - cw) / 2;
            na0 = 1 + alpha;
            na1 = -2 * cw;
            na2 = 1 - alpha;
        } else { // peaking
            // The gain at the centre is a squared, hence 40 and not 20: +6 dB gives a of about
            // 1.41 and a centre gain of about 2. At 0 dB a is 1, and numerator and denominator are
            // equal.
            const double a = std::pow(10.0, c.value[2] / 40.0);
            nb0 = 1 + alpha * a;
            nb1 = -2 * cw;
            nb2 = 1 - alpha * a;
            na0 = 1 + alpha / a;
            na1 = -2 * cw;
            na2 = 1 - alpha / a;
        }
        // Divided through by na0, so the filter loop needs five coefficients and no division.
        b0 = float(nb0 / na0);
        b1 = float(nb1 / na0);
        b2 = float(nb2 / na0);
        a1 = float(na1 / na0);
        a2 = float(na2 / na0);
    }
    // There is room for one input: a new one takes the place of the old, which is told it has no
    // parent.
    void addInput(NodeImpl *in) override
    {
        if (input)
            input->parent = nullptr;
        input = in;
    }
    void removeInput(NodeImpl *in) override
    {
        // Removing a node that has since been replaced must leave the present input connected.
        if (input == in)
            input = nullptr;
    }
    void retire(EventSink &) override
    {
        if (input)
            input->parent = nullptr;
        input = nullptr;
    }

    int sampleRate;
    NodeImpl *input = nullptr;
    bool bypass = false;
    // Passes the input through until the first eq command arrives.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // First index the channel, second the delay.
    float z[2][2] = {};
    std::unique_ptr<float[]> scratch;
};

} // namespace

Node::Node(Engine &engine, NodeImpl *impl) : m_engine(&engine), m_impl(impl) { impl->owner = this; }

Node::~Node()
{
    // Cleared first, so the twin no longer points at this object when the destroy command goes
    // out. The twin is not deleted here.
    m_impl->owner = nullptr;
    m_engine->send({CommandType::destroy, false, m_impl});
}

void Node::onEvent(const Event &) {}

PlayerNode::PlayerNode(Engine &engine) : Node(engine, new PlayerImpl) {}

PlayerNode::~PlayerNode() = default; // completions of dropped buffers are not delivered any more

void PlayerNode::scheduleBuffer(PcmBufferPtr buffer, Loop loop, std::function<void()> completion)
{
    // A null or empty buffer is ignored, and its completion is neither kept nor called.
    if (!buffer || buffer->frames() == 0)
        return;
    // The command carries a bare pointer, so the engine must hold the buffer before it is sent.
    m_engine->retain(buffer);
    const auto id = m_nextId++;
    // Filed before the command goes out, so that the entry is there when segmentDone comes back.
    m_pending.push_back({id, std::move(completion)});
    Command c{CommandType::schedule, loop == Loop::loops, m_impl};
    c.buffer = buffer.get();
    c.id = id;
    m_engine->send(c);
}

void PlayerNode::play()
{
    // Tells what was asked for, not what sounds: it stays true after a one-shot has run out.
    m_playing = true;
    m_engine->send({CommandType::play, false, m_impl});
}

void PlayerNode::pause()
{
    m_playing = false;
    m_engine->send({CommandType::pause, false, m_impl});
}

void PlayerNode::stop()
{
    m_playing = false;
    m_engine->send({CommandType::stop, false, m_impl});
}

void PlayerNode::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    Command c{CommandType::gain, false, m_impl};
    c.value[0] = m_volume;
    m_engine->send(c);
}

std::int64_t PlayerNode::sampleTime() const
{
    // The cast holds because the constructor makes a PlayerImpl. After stop() the old count can be
    // read until the command has been handled.
    return static_cast<PlayerImpl *>(m_impl)->sampleTime.load(std::memory_order_relaxed);
}

std::int64_t PlayerNode::framePosition() const
{
    return static_cast<PlayerImpl *>(m_impl)->framePosition.load(std::memory_order_relaxed);
}

void PlayerNode::onEvent(const Event &event)
{
    if (event.type == EventType::wrapped) {
        if (onLoopWrapped)
            onLoopWrapped();
        return;
    }
    if (event.type != EventType::segmentDone)
        return;
    // Looked up by id because segments need not finish in order: with 1 playing and 2 waiting,
    // scheduling 3 finishes 2 first.
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending &p) { return p.id == event.id; });
    if (it == m_pending.end())
        return;
    // Taken out and erased before the call, since the completion may schedule again and change
    // m_pending.
    auto completion = std::move(it->completion);
    m_pending.erase(it);
    if (completion)
        completion(); // may destroy this node: nothing of it is touched afterwards
}

MixerNode::MixerNode(Engine &engine) : Node(engine, new MixerImpl) {}

void MixerNode::setOutputVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    Command c{CommandType::gain, false, m_impl};
    c.value[0] = m_volume;
    m_engine->send(c);
}

// Sends the defaults at once, so the twin does not stay on its pass-through coefficients.
EqNode::EqNode(Engine &engine) : Node(engine, new EqImpl(engine.sampleRate())) { apply(); }

void EqNode::setFilterType(FilterType type)
{
    m_type = type;
    apply();
}
void EqNode::setFrequency(float hz)
{
    m_frequency = hz;
    apply();
}
void EqNode::setBandwidth(float octaves)
{
    // Worked out for the frequency set at this moment; a later setFrequency keeps this Q.
    m_q = qFromBandwidth(octaves, m_frequency, m_engine->sampleRate());
    apply();
}
void EqNode::setQ(float q)
{
    m_q = q;
    apply();
}
void EqNode::setGain(float dB)
{
    m_gain = dB;
    apply();
}
void EqNode::setBypass(bool bypass)
{
    m_bypass = bypass;
    apply();
}

float EqNode::qFromBandwidth(float octaves, float frequency, int sampleRate)
{
    // The same limits as in EqImpl::handle: 0.4995 of the rate is 0.999 of its half. They also
    // keep the sine below from being zero.
    const double w0 = 2.0 * std::numbers::pi * std::clamp(double(frequency), 10.0, sampleRate * 0.4995) / sampleRate;
    // At low frequencies w0 / sin(w0) is close to 1, so one octave gives x of about 0.347 and a Q
    // of about 1.41.
    const double x = std::log(2.0) / 2.0 * std::max(double(octaves), 0.01) * w0 / std::sin(w0);
    return float(1.0 / (2.0 * std::sinh(x)));
}

// Sends the whole setting with each change, so the twin can work out its coefficients from one
// command without remembering earlier ones.
void EqNode::apply()
{
    Command c{CommandType::eq, m_bypass, m_impl};
    c.id = m_type == FilterType::lowPass ? 0 : 1;
    c.value[0] = m_frequency;
    c.value[1] = m_q;
    c.value[2] = m_gain;
    m_engine->send(c);
}

} // namespace sv::audio
