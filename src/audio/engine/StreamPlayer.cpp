#include "audio/engine/StreamPlayer.h"

#include "audio/engine/Engine.h"
#include "audio/engine/Ticker.h"
#include "audio/engine/Workers.h"
#include "platform/Logger.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

namespace sv::audio {

using namespace detail;

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("AudioEngine", "stream");
    return log;
}

constexpr int kMinDecodeSpace = 16384; // frames free before another packet is decoded; also the ring's slack
constexpr double kOutputBlockSeconds = 0.1; // at least the longest block an output takes at once (4096 frames)
constexpr double kLimitStepSeconds = 0.25; // the least a decoding limit is moved by (more than a block)
constexpr float kRingScale = 1.0f / MediaDecoder::kInt16Unit; // a ring frame's worth in the mix

// Decoded sound waits in 16-bit frames: half the memory of floats for the same read-ahead.
using Ring = SampleRingOf<std::int16_t>;

// A local file is read as it plays, so the forward buffer asked of an item (against a network's
// stalls) does not apply to it: it keeps this much decoded ahead, against a late decoder only, and is
// topped up from half of it. That is the 0.5 s a 2 s read-ahead is topped up from, so the decoder has
// as long to come as before, while the sound waiting in memory is half as much (a tenth, for a
// crossfade's incoming item): less of it is pushed out of the caches before it is played.
constexpr double kLocalReadAhead = 1.0;
// The least read-ahead a remote item's ring is made for.
constexpr double kRemoteRingSeconds = 2.0;

// Frames of a ring for a read-ahead of `seconds`, with room to spare.
std::size_t ringFrames(double seconds, int rate) { return std::size_t((seconds + 0.5) * rate); }

// Opened decoders of local MP3 files whose item has gone, kept a while: a layer that crossfades into
// its own file takes its last decoder back to the start instead of opening the file again.
class DecoderCache {
public:
    static void give(const QString &path, std::unique_ptr<MediaDecoder> decoder)
    {
        if (!decoder || !decoder->canRewind() || !decoder->isSameFile(path))
            return; // (a file deleted meanwhile is not opened by that name again)
        decoder->setAbortFlag(nullptr); // its item's flag goes with the item
        std::unique_ptr<MediaDecoder> evicted;
        {
            std::lock_guard lock(mutex());
            auto &kept = entries();
            expire(kept);
            if (kept.size() >= kKept) {
                evicted = std::move(kept.front().decoder);
                kept.erase(kept.begin());
            }
            kept.push_back({path, std::move(decoder), Clock::now()});
        }
    }
    // A decoder of `path` to `rate` at its first frame, or nullptr.
    static std::unique_ptr<MediaDecoder> take(const QString &path, int rate)
    {
        std::unique_ptr<MediaDecoder> decoder;
        {
            std::lock_guard lock(mutex());
            auto &kept = entries();
            expire(kept);
            for (auto it = kept.begin(); it != kept.end(); ++it)
                if (it->path == path && it->decoder->outputRate() == rate) {
                    decoder = std::move(it->decoder);
                    kept.erase(it);
                    break;
                }
        }
        if (decoder && (!decoder->isSameFile(path) || !decoder->rewind()))
            decoder.reset(); // replaced on disk since, or not to be brought back exactly
        return decoder;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        QString path;
        std::unique_ptr<MediaDecoder> decoder;
        Clock::time_point since;
    };
    static constexpr std::size_t kKept = 6;
    static void expire(std::vector<Entry> &kept)
    {
        const auto old = Clock::now() - std::chrono::seconds(90);
        std::erase_if(kept, [&](const Entry &e) { return e.since < old; });
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Entry> &entries()
    {
        static auto *kept = new std::vector<Entry>;
        return *kept;
    }
};

} // namespace

// What one item's decoding and the audio thread share. Made and destroyed on the main thread. Its
// ring is made when decoding starts (sized for the read-ahead asked for by then), before the voice
// can first play. A ring keeps its pages while it is written: it refills them every few seconds, and
// giving them back in between would cost a page fault and a cleared page each time. When the
// read-ahead falls to a fraction of what the ring was made for (a remote crossfade's incoming item
// becoming the current one), the worker seals it and goes on in a smaller ring; the voice drains the
// sealed ring, then reads on in the smaller one, and the sealed ring's pages go back as they are read.
struct StreamPlayer::Item {
    Item(MediaPolicy::Decision d, int sampleRate, bool isOffline)
        : decision(std::move(d)), rate(sampleRate), offline(isOffline)
    {
    }
    ~Item();

    bool started() const { return ring != nullptr; }
    std::size_t available() const
    {
        if (!ring)
            return 0;
        // The sealed ring first: what it still holds comes before anything in the smaller one.
        const std::size_t first = ring->available();
        return first + (sealed.load(std::memory_order_acquire) ? smaller->available() : 0);
    }

    std::unique_ptr<Ring> ring;
    std::unique_ptr<Ring> smaller; // set by the worker before `sealed`; read by others only after it
    std::atomic<bool> sealed{false}; // `ring` takes no more frames; `smaller` takes them from here on
    std::atomic<std::int64_t> fillTarget{0};
    std::atomic<bool> abort{false};
    std::atomic<bool> endOfData{false};
    std::atomic<bool> playing{false}; // the voice is asked to play (its ring drains in real time)
    std::atomic<double> duration{std::nan("")};
    // Frames of the item (from its start) not to be decoded past; set on the main thread.
    std::atomic<std::int64_t> decodeLimit{std::numeric_limits<std::int64_t>::max()};
    std::atomic<std::int64_t> decoded{0}; // frames written so far; by the worker only
    QObject relay; // reports reach the main thread through it; gone with the item

    // Only the worker serving the item touches these.
    MediaPolicy::Decision decision;
    int rate;
    bool offline;
    std::unique_ptr<MediaDecoder> decoder;
    std::function<void(ItemStatus, QString)> report;
    bool opened = false;
    bool ready = false;
    bool finished = false; // decoded to its end, or failed
    bool sealedReleased = false; // the sealed ring was drained and its pages given back
    bool filling = true;   // below its low-water mark since it was last full
    Ring *writing = nullptr; // the ring being written

    // The frames the item is filled up to: its read-ahead, held to what the ring being written can take.
    std::int64_t target() const
    {
        const auto room = std::int64_t(writing->capacity()) - kMinDecodeSpace;
        return std::min(fillTarget.load(std::memory_order_relaxed), std::max<std::int64_t>(room, 0));
    }
    // Below this a playing ring is topped up to its target: half of it.
    std::int64_t lowWater() const { return target() / 2; }
    bool isLocal() const { return decision.kind == MediaPolicy::Kind::local; }
    // The read-ahead the item keeps when `asked` is asked of it, in frames.
    std::int64_t readAheadFrames(double asked) const { return std::int64_t((isLocal() ? kLocalReadAhead : asked) * rate); }
    // (Sequentially consistent with limitDecodingAhead: either the worker sees a moved limit, or the
    // main thread sees that the worker stopped at the old one and wakes it.)
    bool atLimit() const { return decoded.load() >= decodeLimit.load(); }

    DecodeWorker *worker = nullptr; // set once, on the main thread
    bool busy = false;              // under the worker's mutex: being decoded right now
};

DecodeWorker::DecodeWorker() : m_dedicated(false)
{
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "sv-decode");
}

DecodeWorker::DecodeWorker(bool dedicated) : m_dedicated(dedicated)
{
    std::thread thread([this] { run(); });
    pthread_setname_np(thread.native_handle(), "sv-decode-net");
    thread.detach();
}

DecodeWorker *DecodeWorker::own() { return new DecodeWorker(true); }

DecodeWorker::~DecodeWorker()
{
    {
        std::lock_guard lock(m_mutex);
        Q_ASSERT(m_items.empty()); // every player on the engine is gone first
        m_stopping = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<DecodeWorker::Ring> DecodeWorker::makeRing(std::size_t frames)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_spareRings.begin(); it != m_spareRings.end(); ++it)
            if ((*it)->capacity() == frames) {
                auto ring = std::move(*it);
                m_spareRings.erase(it);
                ring->reset();
                return ring;
            }
    }
    return std::make_unique<Ring>(frames, std::size_t(kMinDecodeSpace));
}

void DecodeWorker::add(StreamPlayer::Item *item)
{
    std::lock_guard lock(m_mutex);
    item->worker = this;
    m_items.push_back(item);
    m_started = true;
    m_waitingOpens.fetch_add(1, std::memory_order_relaxed);
    m_poked = true;
    m_wake.notify_one();
}

// Stops serving `item` (after the burst in hand, which the item's abort flag cuts short).
void DecodeWorker::remove(StreamPlayer::Item *item)
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [item] { return !item->busy; });
    std::erase(m_items, item);
    if (!item->opened)
        m_waitingOpens.fetch_sub(1, std::memory_order_relaxed);
    // Neither this worker nor the audio thread reads the item's rings any more. A local item's ring (all
    // are of one size) is kept for the next items: a crossfade's rings come and go with each track.
    if (!m_dedicated)
        for (auto *ring : {&item->ring, &item->smaller})
            if (*ring && (*ring)->capacity() == ringFrames(kLocalReadAhead, item->rate)) {
                if (m_spareRings.size() >= kSpareRings)
                    m_spareRings.erase(m_spareRings.begin());
                m_spareRings.push_back(std::move(*ring));
            }
    m_poked = true;
    m_wake.notify_one();
}

// Something changed that moves the schedule (a ring starts or stops draining, a larger read-ahead).
void DecodeWorker::poke()
{
    std::lock_guard lock(m_mutex);
    m_poked = true;
    m_wake.notify_one();
}

void DecodeWorker::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping || (m_dedicated && m_started && m_items.empty()))
            break;
        const auto now = Clock::now();
        StreamPlayer::Item *next = nullptr;
        double nextLeft = INFINITY;
        auto wake = Clock::time_point::max();
        bool anyLow = false;
        for (auto *item : m_items) {
            if (item->abort.load(std::memory_order_relaxed) || item->finished || (item->opened && item->atLimit()))
                continue; // (an item at its limit is served again when the limit moves: poke())
            double left = -1; // an item not yet open goes first
            if (item->opened) {
                const auto available = std::int64_t(item->available());
                const auto target = item->target();
                const auto lowWater = item->lowWater();
                if (available >= target)
                    item->filling = false;
                else if (available < lowWater)
                    item->filling = true;
                anyLow = anyLow || item->filling;
                // In a wake-up that serves a low ring, every ring that is not nearly full is topped
                // up too: the rings stay in step, and each wake-up decodes long runs of every item.
                const bool topUp = m_batch && available < target - (target - lowWater) / 4;
                if (!item->filling && !topUp) {
                    if (item->playing.load(std::memory_order_relaxed)) {
                        // When this ring is below its low-water mark at the pace of real time. The
                        // output takes its frames a block at a time: waking a block after the mark
                        // finds the ring below it, where waking on the mark often finds it just above
                        // and sleeps again for a block.
                        const double seconds = item->offline
                            ? 0.002
                            : std::max(0.01, double(available - lowWater) / item->rate + kOutputBlockSeconds);
                        wake = std::min(wake, now + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(seconds)));
                    }
                    continue;
                }
                left = double(available) / item->rate;
            }
            if (left < nextLeft) {
                nextLeft = left;
                next = item;
            }
        }
        if (next) {
            m_batch = m_batch || anyLow;
            next->busy = true;
            lock.unlock();
            serve(*next);
            if (next->sealed.load(std::memory_order_relaxed) && !next->sealedReleased) {
                // No frame is written there again: its read pages go for good, and once it is
                // drained nothing of it is left to give back.
                next->sealedReleased = next->ring->available() == 0;
                next->ring->releaseFree();
            }
            lock.lock();
            next->busy = false;
            m_done.notify_all();
            continue;
        }
        m_batch = false;
        m_poked = false;
        if (wake == Clock::time_point::max())
            m_wake.wait(lock, [this] { return m_poked || m_stopping; });
        else
            m_wake.wait_until(lock, wake, [this] { return m_poked || m_stopping; });
    }
    lock.unlock();
    if (m_dedicated)
        delete this;
}

// Opens the item, or decodes up to its read-ahead in one go (with its decoder's memory warm), unless
// a new item is waiting to start.
void DecodeWorker::serve(StreamPlayer::Item &item)
{
    if (!item.opened) {
        open(item);
        return;
    }
    shrinkIfOversized(item);
    // The ring's pages this burst writes, made present in one call: as far as the read-ahead, the
    // decoding limit and the item's end allow.
    std::int64_t burst = std::min(item.target() - std::int64_t(item.available()), item.decodeLimit.load() - item.decoded.load());
    if (const double duration = item.duration.load(); std::isfinite(duration))
        burst = std::min(burst, std::int64_t(duration * item.rate) - item.decoded.load() + kMinDecodeSpace);
    if (burst > 0)
        item.writing->prepareWrite(std::size_t(burst));
    std::int64_t produced = 0;
    QString error;
    while (!item.abort.load(std::memory_order_relaxed) && !item.atLimit()
           && (produced == 0 || m_waitingOpens.load(std::memory_order_relaxed) == 0)) {
        if (std::int64_t(item.available()) >= item.target()) {
            item.filling = false;
            return;
        }
        std::size_t room = 0;
        std::int16_t *region = item.writing->writeRegion(room);
        if (room < std::size_t(kMinDecodeSpace) || item.decoder->roomNeeded() > int(room))
            return; // full: the read-ahead is as large as the ring allows
        // Decoded and resampled straight into the ring.
        const int n = item.decoder->decodeInto(region, int(room), &error);
        if (n < 0) {
            fail(item, error);
            return;
        }
        if (n > 0) {
            item.writing->commit(std::size_t(n));
            item.decoded.fetch_add(n);
            produced += n;
            if (!item.ready) {
                item.ready = true;
                item.report(ItemStatus::readyToPlay, {});
            }
        } else if (!item.decoder->atEnd() && item.decoder->roomNeeded() > kMinDecodeSpace) {
            // More than any region of the ring can hold (no codec the policy admits decodes that much).
            fail(item, QStringLiteral("decoded frames too large"));
            return;
        }
        if (n == 0 && item.decoder->atEnd()) {
            item.endOfData.store(true, std::memory_order_release);
            item.finished = true;
            if (!item.ready)
                item.report(ItemStatus::failed, QStringLiteral("no audio in the item"));
            else if (item.isLocal())
                DecoderCache::give(item.decision.localPath, std::move(item.decoder));
            item.decoder.reset();
            return;
        }
    }
}

// Goes on in a ring sized for the present read-ahead when the one being written is more than twice
// that (once per item: the ring of an item that loads on play is made for what it asks for then). A
// local item's read-ahead never changes.
void DecodeWorker::shrinkIfOversized(StreamPlayer::Item &item)
{
    if (item.smaller || item.isLocal())
        return;
    const double target = double(item.fillTarget.load(std::memory_order_relaxed)) / item.rate;
    const std::size_t frames = ringFrames(std::max(target, kRemoteRingSeconds), item.rate);
    if (2 * frames > item.ring->capacity())
        return;
    try {
        item.smaller = makeRing(frames);
    } catch (const std::bad_alloc &) {
        return; // the large ring serves on
    }
    item.writing = item.smaller.get();
    item.sealed.store(true, std::memory_order_release); // after every frame committed to the sealed ring
}

void DecodeWorker::open(StreamPlayer::Item &item)
{
    item.opened = true;
    m_waitingOpens.fetch_sub(1, std::memory_order_relaxed);
    if (item.isLocal())
        item.decoder = DecoderCache::take(item.decision.localPath, item.rate);
    if (item.decoder) {
        item.decoder->setAbortFlag(&item.abort);
    } else {
        item.decoder = std::make_unique<MediaDecoder>(item.rate);
        QString error;
        if (!item.decoder->open(item.decision, &error, &item.abort)) {
            item.decoder.reset();
            item.endOfData.store(true, std::memory_order_release);
            item.finished = true;
            if (!item.abort.load())
                item.report(ItemStatus::failed, error);
            return;
        }
    }
    item.duration.store(item.decoder->duration());
}

void DecodeWorker::fail(StreamPlayer::Item &item, const QString &error)
{
    item.endOfData.store(true, std::memory_order_release);
    item.finished = true;
    item.decoder.reset();
    item.report(ItemStatus::failed, error);
}

StreamPlayer::Item::~Item()
{
    abort = true;
    if (worker)
        worker->remove(this); // a dedicated worker ends with this
    if (decoder && isLocal() && !finished)
        DecoderCache::give(decision.localPath, std::move(decoder));
}

namespace {

class VoiceImpl final : public NodeImpl {
public:
    bool mixInto(float *acc, int frames) override { return play<true>(acc, frames); }

    bool writeInto(float *out, int frames) override
    {
        const std::size_t n = play<false>(out, frames);
        if (n > 0 && n < std::size_t(frames)) // what the item did not fill is silence
            std::memset(out + 2 * n, 0, sizeof(float) * 2 * (std::size_t(frames) - n));
        return n > 0;
    }

    // Adds (Add) or writes up to `frames` frames of the item to `acc`; returns how many.
    template<bool Add>
    std::size_t play(float *acc, int frames)
    {
        if (!playing || ended)
            return 0;
        std::size_t n = take<Add>(acc, std::size_t(frames));
        if (n < std::size_t(frames) && reading == item->ring.get() && item->sealed.load(std::memory_order_acquire)
            && reading->available() == 0) {
            // The sealed ring is drained (every frame it will ever hold was committed before the seal):
            // the item goes on in the smaller ring, in the same block.
            reading = item->smaller.get();
            n += take<Add>(acc + 2 * n, std::size_t(frames) - n);
        }
        if (n < std::size_t(frames))
            checkEnd();
        noteShortfall(n < std::size_t(frames) && !ended);
        if (n == 0)
            return 0;
        played.fetch_add(std::int64_t(n), std::memory_order_relaxed);
        return n;
    }

    // Reports each time the item, having played, runs out of decoded sound before its end, unless it
    // was held there by its decoding limit (nor when that limit is lifted while it is silent).
    void noteShortfall(bool fellShort)
    {
        if (!fellShort) {
            dry = false;
        } else if (!dry) {
            dry = true;
            if (played.load(std::memory_order_relaxed) > 0 && !item->atLimit() && sink)
                sink->post({EventType::starved, this});
        }
    }

    // Adds (Add) or writes up to `frames` frames of the ring being read to `acc`; returns how many.
    template<bool Add>
    std::size_t take(float *acc, std::size_t frames)
    {
        Ring::Span spans[2];
        const std::size_t n = reading->peek(frames, spans);
        if (n == 0)
            return 0;
        if (gain.silent()) {
            gain.skip(int(n));
            if constexpr (!Add)
                std::memset(acc, 0, sizeof(float) * 2 * n);
        } else if constexpr (Add) {
            gain.mixInto(acc, spans[0].data, int(spans[0].frames), kRingScale);
            gain.mixInto(acc + 2 * spans[0].frames, spans[1].data, int(spans[1].frames), kRingScale);
        } else {
            gain.writeInto(acc, spans[0].data, int(spans[0].frames), kRingScale);
            gain.writeInto(acc + 2 * spans[0].frames, spans[1].data, int(spans[1].frames), kRingScale);
        }
        reading->consume(n);
        return n;
    }

    bool active() const override { return playing && !ended; }

    void handle(const Command &c, EventSink &events) override
    {
        sink = &events;
        if (c.type == CommandType::gain)
            c.flag ? gain.jump(c.value[0]) : gain.set(c.value[0]);
        else if (c.type == CommandType::play)
            playing = true;
        else if (c.type == CommandType::pause)
            playing = false;
    }

    void checkEnd()
    {
        if (item->endOfData.load(std::memory_order_acquire) && item->available() == 0) {
            ended = true;
            if (sink)
                sink->post({EventType::ended, this});
        }
    }

    std::unique_ptr<StreamPlayer::Item> item;
    Ring *reading = nullptr; // the item's ring the voice reads: its first, then the smaller one
    GainRamp gain;
    bool playing = false;
    bool ended = false;
    bool dry = false; // ran out of decoded sound, and nothing came since
    EventSink *sink = nullptr;
    std::atomic<std::int64_t> played{0};
};

} // namespace

class StreamPlayer::Voice final : public Node {
public:
    Voice(Engine &engine, StreamPlayer *player, std::unique_ptr<Item> item)
        : Node(engine, makeImpl(std::move(item))), m_player(player)
    {
    }
    VoiceImpl *impl() const { return static_cast<VoiceImpl *>(m_impl); }
    Item &item() const { return *impl()->item; }

    void send(CommandType type, float value = 0, bool flag = false)
    {
        Command c{type, flag, m_impl};
        c.value[0] = value;
        m_engine->send(c);
    }

protected:
    void onEvent(const Event &event) override
    {
        if (event.type == EventType::ended)
            m_player->voiceEnded();
        else if (event.type == EventType::starved)
            m_player->voiceStarved();
    }

private:
    static NodeImpl *makeImpl(std::unique_ptr<Item> item)
    {
        auto *impl = new VoiceImpl;
        impl->item = std::move(item);
        return impl;
    }
    StreamPlayer *m_player;
};

StreamPlayer::StreamPlayer(Engine &engine, MixerNode *output, QObject *parent)
    : QObject(parent), m_engine(engine), m_output(output ? output : &engine.mainMixer())
{
}

StreamPlayer::~StreamPlayer() = default;

bool StreamPlayer::hasItem() const { return m_voice != nullptr; }

void StreamPlayer::replaceCurrentItem(const QString &location, Loading loading)
{
    m_voice.reset(); // the engine hands the old item back; its decoding stops when it is freed
    const unsigned generation = ++m_generation;
    m_location = location;
    m_status = ItemStatus::unknown;
    m_error.clear();
    m_starvedReported = false;
    if (location.isEmpty())
        return;

    const auto decision = MediaPolicy::check(location);
    if (decision.kind == MediaPolicy::Kind::refused)
        logger().warning(QStringLiteral("Refused item %1: %2").arg(platform::Logger::priv(location), decision.error));
    auto item = std::make_unique<Item>(decision, m_engine.sampleRate(), m_engine.isOffline());
    QPointer<StreamPlayer> self(this);
    QObject *relay = &item->relay;
    item->report = [self, relay, generation](ItemStatus status, QString error) {
        QMetaObject::invokeMethod(
            relay,
            [self, generation, status, error] {
                if (self)
                    self->decoderReport(generation, status, error);
            },
            Qt::QueuedConnection);
    };
    m_voice = std::make_unique<Voice>(m_engine, this, std::move(item));
    m_voice->send(CommandType::gain, m_volume, true);
    if (loading == Loading::now || m_rate != 0.0f)
        startLoading();
    if (m_rate != 0.0f)
        m_voice->send(CommandType::play);
    m_engine.connect(*m_voice, *m_output);
}

bool StreamPlayer::isLoading() const { return m_voice && m_voice->item().started(); }

void StreamPlayer::startLoading()
{
    Item &item = m_voice->item();
    if (item.started())
        return;
    // A remote item's ring is sized for the read-ahead asked for so far (at least 2 s), with room to
    // spare; a local item's for its fixed read-ahead.
    const int rate = m_engine.sampleRate();
    const bool remote = !item.isLocal(); // (a refused item never loads)
    const std::size_t frames = ringFrames(remote ? std::max(m_readAhead, kRemoteRingSeconds) : kLocalReadAhead, rate);
    DecodeWorker &shared = m_engine.workers().decoder;
    item.ring = remote ? std::make_unique<Ring>(frames, std::size_t(kMinDecodeSpace)) : shared.makeRing(frames);
    item.writing = item.ring.get();
    m_voice->impl()->reading = item.ring.get(); // before the voice can play (the engine learns of it later)
    item.fillTarget.store(item.readAheadFrames(m_readAhead));
    item.playing.store(m_rate != 0.0f);
    (remote ? DecodeWorker::own() : &shared)->add(&item);
}

void StreamPlayer::decoderReport(unsigned generation, ItemStatus status, const QString &error)
{
    if (generation != m_generation || m_status == status)
        return;
    m_status = status;
    m_error = error;
    if (status == ItemStatus::failed)
        logger().warning(QStringLiteral("Item failed: %1").arg(error));
    Q_EMIT statusChanged(status);
}

void StreamPlayer::voiceStarved()
{
    m_engine.countUnderrun();
    if (!std::exchange(m_starvedReported, true))
        logger().warning(QStringLiteral("Decoding fell behind playback: %1").arg(platform::Logger::priv(m_location)));
}

void StreamPlayer::voiceEnded()
{
    if (m_status != ItemStatus::failed)
        Q_EMIT itemEnded();
}

double StreamPlayer::currentTime() const
{
    if (!m_voice)
        return 0;
    return double(m_voice->impl()->played.load(std::memory_order_relaxed)) / m_engine.sampleRate();
}

double StreamPlayer::duration() const
{
    if (!m_voice || m_status != ItemStatus::readyToPlay)
        return std::nan("");
    return m_voice->item().duration.load();
}

double StreamPlayer::bufferedSeconds() const
{
    return m_voice ? double(m_voice->item().available()) / m_engine.sampleRate() : 0.0;
}

bool StreamPlayer::isFullyBuffered() const
{
    return m_voice && m_voice->item().endOfData.load(std::memory_order_acquire);
}

void StreamPlayer::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_voice)
        m_voice->send(CommandType::gain, m_volume);
}

void StreamPlayer::setRate(float rate)
{
    m_rate = rate;
    if (!m_voice)
        return;
    Item &item = m_voice->item();
    if (rate != 0.0f)
        startLoading(); // before the voice can read the ring
    m_voice->send(rate != 0.0f ? CommandType::play : CommandType::pause);
    if (item.started() && item.playing.exchange(rate != 0.0f) != (rate != 0.0f))
        item.worker->poke();
}

void StreamPlayer::setReadAhead(double seconds)
{
    m_readAhead = std::clamp(seconds, 0.1, 30.0);
    if (m_voice && m_voice->item().started() && !m_voice->item().isLocal()) {
        auto &item = m_voice->item();
        // (The worker holds it to what the ring it writes can take.)
        item.fillTarget.store(item.readAheadFrames(m_readAhead));
        item.worker->poke();
    }
}

void StreamPlayer::limitDecodingAhead(double seconds)
{
    if (!m_voice)
        return;
    Item &item = m_voice->item();
    const auto limit = m_voice->impl()->played.load(std::memory_order_relaxed)
        + std::int64_t(std::max(seconds, 0.0) * m_engine.sampleRate());
    const auto before = item.decodeLimit.load();
    const bool unlimited = before == std::numeric_limits<std::int64_t>::max();
    // The frame playing now moves on a device block at a time: a limit kept a fixed time ahead of it
    // would move by a fraction of a block again and again, each move waking the worker for a packet.
    if (!unlimited && limit < before + std::int64_t(kLimitStepSeconds * m_engine.sampleRate()))
        return;
    item.decodeLimit.store(limit);
    // A worker that stopped at the old limit learns of the new one; one still short of it needs nothing.
    if (!unlimited && item.started() && item.decoded.load() >= before)
        item.worker->poke();
}

void StreamPlayer::clearDecodingLimit()
{
    if (!m_voice)
        return;
    Item &item = m_voice->item();
    if (item.decodeLimit.exchange(std::numeric_limits<std::int64_t>::max()) != std::numeric_limits<std::int64_t>::max()
        && item.started())
        item.worker->poke();
}

int StreamPlayer::addPeriodicTimeObserver(double intervalSeconds, std::function<void(double)> callback)
{
    const int token = m_nextToken++;
    auto timer = std::make_unique<Ticker>();
    timer->start(std::max(1, int(std::lround(intervalSeconds * 1000))),
                 [this, callback = std::move(callback)] { callback(currentTime()); });
    m_observers.emplace(token, std::move(timer));
    return token;
}

void StreamPlayer::removeTimeObserver(int token) { m_observers.erase(token); }

} // namespace sv::audio
