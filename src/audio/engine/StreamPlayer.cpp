#include "audio/engine/StreamPlayer.h"

#include "audio/engine/Engine.h"
#include "platform/Clock.h"
#include "platform/Logger.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sv::audio {

using namespace detail;

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("AudioEngine", "stream");
    return log;
}

constexpr int kMinDecodeSpace = 16384; // frames free before another packet is decoded; also the ring's slack

} // namespace

namespace {

// Ring storage handed from one item to the next, so a new item does not fault in fresh pages. Taken
// and given back on the main thread (never the audio thread); a few buffers are kept at most.
class RingStore {
public:
    static std::unique_ptr<float[]> take(std::size_t floats)
    {
        std::lock_guard lock(mutex());
        auto &kept = buffers();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == floats) {
                auto buffer = std::move(it->second);
                kept.erase(it);
                return buffer;
            }
        return std::unique_ptr<float[]>(new float[floats]);
    }
    static void give(std::unique_ptr<float[]> buffer, std::size_t floats)
    {
        std::lock_guard lock(mutex());
        auto &kept = buffers();
        if (buffer && kept.size() < kKept)
            kept.emplace_back(floats, std::move(buffer));
    }

private:
    static constexpr std::size_t kKept = 4;
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<std::size_t, std::unique_ptr<float[]>>> &buffers()
    {
        static auto *kept = new std::vector<std::pair<std::size_t, std::unique_ptr<float[]>>>;
        return *kept;
    }
};

// Decoder threads, kept after their item so the next item does not start a thread. Each running job
// has a thread of its own (a blocking network read stalls no other item); a thread idle for a while
// ends. Never destroyed: at exit its idle threads are simply left waiting.
class DecoderPool {
public:
    static DecoderPool &instance()
    {
        static auto *pool = new DecoderPool;
        return *pool;
    }
    void run(std::function<void()> job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_jobs.size() > m_idle)
            std::thread([this] { work(); }).detach();
        else
            m_wake.notify_one();
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool got = m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!got)
                return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_idle = 0;
};

} // namespace

// What one item's decoder job and the audio thread share. Made and destroyed on the main thread.
struct StreamPlayer::Item {
    Item(std::size_t capacityFrames, std::int64_t target)
        : ring(RingStore::take(storageFloats(capacityFrames)), capacityFrames, kMinDecodeSpace), fillTarget(target)
    {
    }
    ~Item()
    {
        std::unique_lock lock(mutex);
        abort = true;
        wake.notify_all();
        done.wait(lock, [this] { return !running; });
        lock.unlock();
        RingStore::give(ring.takeStorage(), storageFloats(ring.capacity()));
    }
    static std::size_t storageFloats(std::size_t capacityFrames)
    {
        return (capacityFrames + kMinDecodeSpace) * SampleRing::kChannels;
    }
    // The decoder job's last act: nothing of the item is touched after it.
    void finished()
    {
        std::lock_guard lock(mutex);
        running = false;
        done.notify_all();
    }

    SampleRing ring;
    std::atomic<std::int64_t> fillTarget;
    std::atomic<bool> abort{false};
    std::atomic<bool> endOfData{false};
    std::atomic<double> duration{std::nan("")};
    std::mutex mutex; // decoder thread and main thread only, for sleeping
    std::condition_variable wake;
    std::condition_variable done;
    bool running = false; // a decoder job uses the item (under `mutex`)
    QObject relay; // reports reach the main thread through it; gone with the item
};

namespace {

class VoiceImpl final : public NodeImpl {
public:
    bool mixInto(float *acc, int frames) override
    {
        if (!playing || ended)
            return false;
        SampleRing::Span spans[2];
        const std::size_t n = item->ring.peek(std::size_t(frames), spans);
        if (n == 0) {
            checkEnd();
            return false;
        }
        if (gain.silent()) {
            gain.skip(int(n));
        } else {
            gain.mixInto(acc, spans[0].data, int(spans[0].frames));
            gain.mixInto(acc + 2 * spans[0].frames, spans[1].data, int(spans[1].frames));
        }
        item->ring.consume(n);
        played.fetch_add(std::int64_t(n), std::memory_order_relaxed);
        if (n < std::size_t(frames))
            checkEnd();
        return true;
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
        if (item->endOfData.load(std::memory_order_acquire) && item->ring.available() == 0) {
            ended = true;
            if (sink)
                sink->post({EventType::ended, this});
        }
    }

    std::unique_ptr<StreamPlayer::Item> item;
    GainRamp gain;
    bool playing = false;
    bool ended = false;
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

namespace {

void decode(StreamPlayer::Item *item, MediaPolicy::Decision decision, int rate, bool offline,
            std::function<void(ItemStatus, QString)> report)
{
    MediaDecoder decoder(rate);
    QString error;
    if (!decoder.open(decision, &error, &item->abort)) {
        item->endOfData.store(true, std::memory_order_release);
        if (!item->abort)
            report(ItemStatus::failed, error);
        return;
    }
    item->duration.store(decoder.duration());
    bool ready = false;
    bool filling = true;
    using Clock = std::chrono::steady_clock;
    auto lastCheck = Clock::now();
    std::uint64_t lastRead = 0;
    while (!item->abort.load(std::memory_order_relaxed)) {
        const auto available = std::int64_t(item->ring.available());
        const auto target = item->fillTarget.load(std::memory_order_relaxed);
        // Filled up to the target, the decoder sleeps until playback has drained the ring to half of it,
        // then decodes that half in one go: few wake-ups, each with its decoder's memory still warm.
        const auto lowWater = target / 2;
        if (available >= target)
            filling = false;
        else if (available < lowWater)
            filling = true;
        std::size_t room = 0;
        float *region = item->ring.writeRegion(room);
        const bool full = room < std::size_t(kMinDecodeSpace) || decoder.roomNeeded() > int(room);
        if (full || (ready && !filling)) {
            // Sleep until the ring reaches the low-water mark at the pace it is being played (real time
            // with a device; much faster when a test or benchmark pulls offline, where the puller may
            // also stall on another item, so the sleep stays short).
            const auto now = Clock::now();
            const auto read = item->ring.readCount();
            const double elapsed = std::chrono::duration<double>(now - lastCheck).count();
            const double pace = elapsed > 0 ? std::max(double(rate), double(read - lastRead) / elapsed) : double(rate);
            lastCheck = now;
            lastRead = read;
            const double ms = std::clamp(double(available - lowWater) * 1000.0 / pace, 0.2, offline ? 5.0 : 250.0);
            std::unique_lock lock(item->mutex);
            item->wake.wait_for(lock, std::chrono::microseconds(std::int64_t(ms * 1000)),
                                [item] { return item->abort.load(); });
            continue;
        }
        // Decoded and resampled straight into the ring.
        const int n = decoder.decodeInto(region, int(room), &error);
        if (n < 0) {
            item->endOfData.store(true, std::memory_order_release);
            report(ItemStatus::failed, error);
            return;
        }
        if (n > 0)
            item->ring.commit(std::size_t(n));
        else if (!decoder.atEnd() && decoder.roomNeeded() > kMinDecodeSpace) {
            // More than any region of the ring can hold (no codec the policy admits decodes that much).
            item->endOfData.store(true, std::memory_order_release);
            report(ItemStatus::failed, QStringLiteral("decoded frames too large"));
            return;
        }
        if (!ready && n > 0) {
            ready = true;
            report(ItemStatus::readyToPlay, {});
        }
        if (n == 0 && decoder.atEnd()) {
            item->endOfData.store(true, std::memory_order_release);
            if (!ready)
                report(ItemStatus::failed, QStringLiteral("no audio in the item"));
            return;
        }
    }
}

} // namespace

StreamPlayer::StreamPlayer(Engine &engine, MixerNode *output, QObject *parent)
    : QObject(parent), m_engine(engine), m_output(output ? output : &engine.mainMixer())
{
}

StreamPlayer::~StreamPlayer() = default;

bool StreamPlayer::hasItem() const { return m_voice != nullptr; }

void StreamPlayer::replaceCurrentItem(const QString &location)
{
    m_voice.reset(); // the engine hands the old item back; its decoder stops when it is freed
    const unsigned generation = ++m_generation;
    m_location = location;
    m_status = ItemStatus::unknown;
    m_error.clear();
    if (location.isEmpty())
        return;

    const int rate = m_engine.sampleRate();
    const auto capacity = std::size_t((std::max(m_readAhead, 2.0) + 0.5) * rate);
    auto item = std::make_unique<Item>(capacity, std::int64_t(m_readAhead * rate));
    Item *raw = item.get();
    m_voice = std::make_unique<Voice>(m_engine, this, std::move(item));
    m_voice->send(CommandType::gain, m_volume, true);
    if (m_rate != 0.0f)
        m_voice->send(CommandType::play);
    m_engine.connect(*m_voice, *m_output);

    QPointer<StreamPlayer> self(this);
    QObject *relay = &raw->relay;
    auto report = [self, relay, generation](ItemStatus status, QString error) {
        QMetaObject::invokeMethod(
            relay,
            [self, generation, status, error] {
                if (self)
                    self->decoderReport(generation, status, error);
            },
            Qt::QueuedConnection);
    };
    const auto decision = MediaPolicy::check(location);
    if (decision.kind == MediaPolicy::Kind::refused)
        logger().warning(QStringLiteral("Refused item %1: %2").arg(platform::Logger::priv(location), decision.error));
    raw->running = true;
    DecoderPool::instance().run([raw, decision, rate, offline = m_engine.isOffline(), report = std::move(report)]() mutable {
        decode(raw, std::move(decision), rate, offline, std::move(report));
        raw->finished();
    });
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
    return m_voice ? double(m_voice->item().ring.available()) / m_engine.sampleRate() : 0.0;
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
    if (m_voice)
        m_voice->send(rate != 0.0f ? CommandType::play : CommandType::pause);
}

void StreamPlayer::setReadAhead(double seconds)
{
    m_readAhead = std::clamp(seconds, 0.1, 30.0);
    if (m_voice) {
        auto &item = m_voice->item();
        const auto frames = std::int64_t(m_readAhead * m_engine.sampleRate());
        item.fillTarget.store(std::min<std::int64_t>(frames, std::int64_t(item.ring.capacity()) - kMinDecodeSpace));
        item.wake.notify_all();
    }
}

int StreamPlayer::addPeriodicTimeObserver(double intervalSeconds, std::function<void(double)> callback)
{
    const int token = m_nextToken++;
    auto timer = std::make_unique<platform::Timer>();
    timer->start(std::max(1, int(std::lround(intervalSeconds * 1000))),
                 [this, callback = std::move(callback)] { callback(currentTime()); });
    m_observers.emplace(token, std::move(timer));
    return token;
}

void StreamPlayer::removeTimeObserver(int token) { m_observers.erase(token); }

} // namespace sv::audio
