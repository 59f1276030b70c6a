#pragma once

// The engine's background threads. Whoever owns an engine owns them too (the composition root; a test
// that makes an engine without them gets a set the engine owns): they are made before the engine and
// go after it and after every player on it. Each thread is stopped and joined when its object goes.

#include "audio/engine/Queues.h"
#include "audio/engine/StreamPlayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sv::audio {

// Decodes stream items into their rings ahead of playback. One worker serves every local item of the
// players on an engine: it sleeps until the first ring that plays reaches its low-water mark (a quarter
// of its read-ahead), then tops that ring up to its read-ahead and, in the same wake-up, every other
// ring that is not nearly full, so the rings fall into step and one wake-up serves them all. A remote
// item gets a worker of its own (own()), since a network read may block for seconds; that worker ends
// with its item.
class DecodeWorker {
public:
    using Ring = SampleRingOf<std::int16_t>;

    DecodeWorker(); // its thread runs until this goes; no item may be left in it by then
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker &) = delete;
    DecodeWorker &operator=(const DecodeWorker &) = delete;

    // A worker for one remote item, which ends by itself once that item has come and gone.
    static DecodeWorker *own();

    // A ring of `frames` frames, reusing one an item left behind when there is one of that size.
    std::unique_ptr<Ring> makeRing(std::size_t frames);
    void add(StreamPlayer::Item *item);
    // Stops serving `item` (after the burst in hand, which the item's abort flag cuts short).
    void remove(StreamPlayer::Item *item);
    // Something changed that moves the schedule (a ring starts or stops draining, a larger read-ahead,
    // a decoding limit).
    void poke();

private:
    using Clock = std::chrono::steady_clock;
    explicit DecodeWorker(bool dedicated);
    void run();
    void serve(StreamPlayer::Item &item);
    void shrinkIfOversized(StreamPlayer::Item &item);
    void open(StreamPlayer::Item &item);
    static void fail(StreamPlayer::Item &item, const QString &error);

    const bool m_dedicated;
    bool m_started = false;  // under m_mutex: a dedicated worker ends once its item has come and gone
    bool m_stopping = false; // under m_mutex: the owner is going
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<StreamPlayer::Item *> m_items;
    bool m_poked = false;
    bool m_batch = false;
    std::atomic<int> m_waitingOpens{0}; // items added and not yet opened
    static constexpr std::size_t kSpareRings = 2;
    std::vector<std::unique_ptr<Ring>> m_spareRings; // under m_mutex
    std::thread m_thread; // the owned worker's (a dedicated one's runs detached)
};

// Decodes whole files, one after another, off the main thread. The thread starts with the first job
// and ends when it has had none for a while; the owner going waits for a job in hand and drops the
// ones still queued.
class FileLoader {
public:
    FileLoader() = default;
    ~FileLoader();
    FileLoader(const FileLoader &) = delete;
    FileLoader &operator=(const FileLoader &) = delete;

    void run(std::function<void()> job);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// The set an engine is given.
struct EngineWorkers {
    DecodeWorker decoder;
    FileLoader loader;
};

} // namespace sv::audio
