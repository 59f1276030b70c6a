#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace sv::audio {

// A bounded single-producer single-consumer queue of trivially copyable items. Push and pop never
// lock or allocate; the storage is allocated once, by the owner, before either side runs.
template<typename T>
class SpscQueue {
public:
    explicit SpscQueue(std::size_t capacityPow2) : m_items(capacityPow2), m_mask(capacityPow2 - 1) {}

    bool push(const T &item)
    {
        const auto head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) > m_mask)
            return false;
        m_items[head & m_mask] = item;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    bool pop(T &item)
    {
        const auto tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false;
        item = m_items[tail & m_mask];
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool empty() const { return m_tail.load(std::memory_order_acquire) == m_head.load(std::memory_order_acquire); }

private:
    std::vector<T> m_items;
    const std::uint64_t m_mask;
    alignas(64) std::atomic<std::uint64_t> m_head{0};
    alignas(64) std::atomic<std::uint64_t> m_tail{0};
};

// A single-producer single-consumer ring of interleaved stereo frames of `T`: a decoder thread writes,
// the audio thread reads. Neither side locks or allocates. Its storage is mapped for it alone and
// handed back to the system when it goes, so the memory a ring used leaves with it.
template<typename T>
class SampleRingOf {
public:
    static constexpr int kChannels = 2;

    // `slackFrames` past the end let the writer fill a contiguous region across the wrap (see writeRegion).
    explicit SampleRingOf(std::size_t capacityFrames, std::size_t slackFrames = 0)
        : m_capacity(capacityFrames), m_slack(slackFrames), m_bytes((capacityFrames + slackFrames) * kChannels * sizeof(T))
    {
        void *p = ::mmap(nullptr, m_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
    }
    ~SampleRingOf() { ::munmap(m_data, m_bytes); }
    SampleRingOf(const SampleRingOf &) = delete;
    SampleRingOf &operator=(const SampleRingOf &) = delete;

    std::size_t capacity() const { return m_capacity; }
    std::size_t available() const
    {
        return std::size_t(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }
    std::size_t space() const { return m_capacity - available(); }
    // Frames read since the ring was made.
    std::uint64_t readCount() const { return m_read.load(std::memory_order_acquire); }

    // Writer side: copies up to `frames` frames, returns how many fitted.
    std::size_t write(const T *src, std::size_t frames)
    {
        const auto w = m_written.load(std::memory_order_relaxed);
        const auto free = m_capacity - std::size_t(w - m_read.load(std::memory_order_acquire));
        frames = frames < free ? frames : free;
        std::size_t start = std::size_t(w % m_capacity);
        std::size_t first = frames < m_capacity - start ? frames : m_capacity - start;
        std::memcpy(m_data + start * kChannels, src, first * kChannels * sizeof(T));
        std::memcpy(m_data, src + first * kChannels, (frames - first) * kChannels * sizeof(T));
        m_written.store(w + frames, std::memory_order_release);
        return frames;
    }

    // Writer side, without a copy: where the next frames go, and how many fit there contiguously (a
    // region may run into the slack past the end). Fill some of it, then commit() what was filled.
    T *writeRegion(std::size_t &frames) const
    {
        const auto w = m_written.load(std::memory_order_relaxed);
        const auto free = m_capacity - std::size_t(w - m_read.load(std::memory_order_acquire));
        const std::size_t start = std::size_t(w % m_capacity);
        const std::size_t contiguous = m_capacity - start + m_slack;
        frames = free < contiguous ? free : contiguous;
        return m_data + start * kChannels;
    }
    // Publishes `frames` frames written into the region writeRegion() gave; what ran past the end is
    // moved to the start, where the reader expects it.
    void commit(std::size_t frames)
    {
        const auto w = m_written.load(std::memory_order_relaxed);
        const std::size_t start = std::size_t(w % m_capacity);
        if (start + frames > m_capacity)
            std::memcpy(m_data, m_data + m_capacity * kChannels, (start + frames - m_capacity) * kChannels * sizeof(T));
        m_written.store(w + frames, std::memory_order_release);
    }

    // Writer side: makes the pages of the next `frames` frames to be written present, in one call rather
    // than a fault for each page as they are first written (a fresh ring, or pages given back). Where
    // the system cannot, the pages come as they are written.
    void prepareWrite(std::size_t frames)
    {
#ifdef MADV_POPULATE_WRITE
        const auto w = m_written.load(std::memory_order_relaxed);
        const auto free = m_capacity - std::size_t(w - m_read.load(std::memory_order_acquire));
        frames = frames < free ? frames : free;
        const std::size_t start = std::size_t(w % m_capacity);
        const std::size_t first = frames < m_capacity - start ? frames : m_capacity - start;
        populate(start, first);
        populate(0, frames - first);
#else
        (void)frames;
#endif
    }

    // Writer side: hands the pages that hold no unread frames back to the system (they read as zero
    // until written again), so that a ring takes memory for what it holds, not for its capacity.
    void releaseFree()
    {
        const auto w = m_written.load(std::memory_order_relaxed);
        const auto r = m_read.load(std::memory_order_acquire); // the reader only frees more meanwhile
        const std::size_t freeFrames = m_capacity - std::size_t(w - r);
        const std::size_t start = std::size_t(w % m_capacity);
        const std::size_t first = freeFrames < m_capacity - start ? freeFrames : m_capacity - start;
        // Up to the end, and the slack past it when the free part reaches the end.
        release(start, first + (first == m_capacity - start ? m_slack : 0));
        release(0, freeFrames - first);
    }

    // Empties the ring for reuse by a new writer and reader; only while neither side uses it. Its pages
    // stay in place (and hold stale frames, never read).
    void reset()
    {
        m_written.store(0, std::memory_order_relaxed);
        m_read.store(0, std::memory_order_relaxed);
    }

    // Reader side: up to two contiguous spans of readable frames.
    struct Span {
        const T *data;
        std::size_t frames;
    };
    std::size_t peek(std::size_t frames, Span spans[2]) const
    {
        const auto r = m_read.load(std::memory_order_relaxed);
        const auto avail = std::size_t(m_written.load(std::memory_order_acquire) - r);
        frames = frames < avail ? frames : avail;
        std::size_t start = std::size_t(r % m_capacity);
        std::size_t first = frames < m_capacity - start ? frames : m_capacity - start;
        spans[0] = {m_data + start * kChannels, first};
        spans[1] = {m_data, frames - first};
        return frames;
    }
    void consume(std::size_t frames) { m_read.fetch_add(frames, std::memory_order_release); }

private:
#ifdef MADV_POPULATE_WRITE
    // Every page the frames touch, whole: those already present stay as they are.
    void populate(std::size_t fromFrame, std::size_t frames)
    {
        if (frames == 0)
            return;
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t frameBytes = kChannels * sizeof(T);
        const auto base = reinterpret_cast<std::uintptr_t>(m_data);
        const std::uintptr_t from = (base + fromFrame * frameBytes) / page * page;
        const std::uintptr_t to = (base + (fromFrame + frames) * frameBytes + page - 1) / page * page;
        // Once the writer has gone round, the pages are there already: the call would only walk them.
        if (to <= base + m_presentBytes)
            return;
        if (::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE) == 0 && from <= base + m_presentBytes)
            m_presentBytes = to - base;
    }
#endif
    void release(std::size_t fromFrame, std::size_t frames)
    {
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t frameBytes = kChannels * sizeof(T);
        const auto base = reinterpret_cast<std::uintptr_t>(m_data);
        const std::uintptr_t from = (base + fromFrame * frameBytes + page - 1) / page * page;
        const std::uintptr_t to = (base + (fromFrame + frames) * frameBytes) / page * page;
        if (to > from) {
            ::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
            m_presentBytes = std::min<std::size_t>(m_presentBytes, from - base);
        }
    }

    const std::size_t m_capacity;
    const std::size_t m_slack;
    const std::size_t m_bytes;
    T *m_data = nullptr;
    std::size_t m_presentBytes = 0; // writer side: the pages of the mapping's first bytes known present
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
};

using SampleRing = SampleRingOf<float>;

} // namespace sv::audio
