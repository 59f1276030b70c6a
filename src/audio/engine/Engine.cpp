/*
 * Mixes the node graph into an output and carries messages between two threads. The main thread
 * queues commands with send(); the output's thread applies them before each block, renders from
 * the root mixer and posts events back, which pump() delivers on the main thread. Links between
 * nodes change only while commands are processed, and a destroyed node returns as an event to be
 * deleted in pump(). With nothing left to sound, the output's thread rests until send() wakes it.
 * In an offline engine the caller's thread plays both parts.
 */
#include "audio/engine/Engine.h"

#include "platform/Installed.h"

#include "audio/engine/MixResampler.h"
#include "audio/engine/Output.h"
#include "audio/engine/Workers.h"
#include "platform/BuildSettings.h"
#include "platform/Logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cstring>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace sv::audio {

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("AudioEngine", "engine");
    return log;
}

// Denormal numbers (a filter's memory decaying through silence) cost a hundred times the normal ones
// on x86: while the engine renders, they are flushed to zero.
class FlushDenormals {
public:
#if defined(__x86_64__) || defined(__i386__)
    // The control register belongs to the thread, so the old value is put back when the render
    // call ends and the caller's arithmetic is unaffected.
    FlushDenormals() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | 0x8040); } // FTZ | DAZ
    ~FlushDenormals() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

// Holds every sample of `p` to -1..1, as std::clamp does (a NaN passes unchanged), four at a time.
void clampToUnit(float *p, int count)
{
    int k = 0;
#if defined(__x86_64__) || defined(__i386__)
    // maxps and minps return their second operand when either is NaN: the sample goes in second.
    const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
    // Ten samples take two rounds here and leave two for the plain loop below, which does all the
    // work on other processors.
    for (; k + 4 <= count; k += 4)
        _mm_storeu_ps(p + k, _mm_min_ps(high, _mm_max_ps(low, _mm_loadu_ps(p + k))));
#endif
    for (; k < count; ++k)
        p[k] = std::clamp(p[k], -1.0f, 1.0f);
}

} // namespace

Engine &Engine::shared() { return platform::Installed<Engine>::get(); }

QString Engine::configuredOutput()
{
    const QString output = platform::BuildSettings::shared().value(settings::build::audioOutput);
    return output.isEmpty() ? QStringLiteral("sdl") : output;
}

std::unique_ptr<Engine> Engine::createOffline(int sampleRate)
{
    return std::make_unique<Engine>(QStringLiteral("offline"), sampleRate);
}

Engine::Engine(const QString &output, EngineWorkers &workers, int preferredRate, QObject *parent)
    : Engine(output, &workers, preferredRate, parent)
{
}

Engine::Engine(const QString &output, int preferredRate, QObject *parent) : Engine(output, nullptr, preferredRate, parent) {}

// Both public constructors end here. Without workers from the caller the engine makes its own;
// m_ownWorkers is declared before m_workers, so it is already set when the pointer is taken from
// it.
Engine::Engine(const QString &output, EngineWorkers *workers, int preferredRate, QObject *parent)
    : QObject(parent),
      m_ownWorkers(workers ? nullptr : std::make_unique<EngineWorkers>()),
      m_workers(workers ? workers : m_ownWorkers.get()),
      m_sampleRate(preferredRate)
{
    if (output != QLatin1String("offline")) {
        QString error;
        m_sink = OutputSink::create(output, preferredRate, &error);
        // Only "sdl" has a fallback. Another output that fails leaves m_sink null, and the engine
        // then behaves as an offline one.
        if (!m_sink && output == QLatin1String("sdl")) {
            logger().warning(QStringLiteral("Audio device unavailable (%1); using the null output").arg(error));
            m_sink = OutputSink::create(QStringLiteral("null"), preferredRate, &error);
        }
        if (!m_sink)
            logger().error(QStringLiteral("Audio output \"%1\" failed: %2; rendering offline").arg(output, error));
    }
    if (m_sink) {
        // The rate the sink actually opened at counts from here on, not the preferred one.
        m_outputRate = m_sampleRate = m_sink->sampleRate();
        if (m_outputRate != kMixRate) {
            // With a 48000 Hz device, m_outputRate stays 48000 and m_sampleRate becomes 44100. If
            // the resampler is not valid, both stay at the device's rate.
            auto resampler = std::make_unique<MixResampler>(kMixRate, m_outputRate, detail::kMaxBlock);
            if (resampler->valid()) {
                m_resampler = std::move(resampler);
                m_sampleRate = kMixRate;
            } else {
                logger().error(QStringLiteral("No resampler from %1 Hz to the output's %2 Hz; mixing at the output's rate")
                                   .arg(kMixRate)
                                   .arg(m_outputRate));
            }
        }
    } else {
        m_outputRate = m_sampleRate;
    }
    m_outputName = m_sink ? m_sink->name() : QStringLiteral("offline");
    // The mixer is made once the rates are settled and before the sink starts, because the first
    // callback already reads m_root.
    m_main = std::make_unique<MixerNode>(*this);
    m_root = m_main->m_impl;
    if (m_sink) {
        m_eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_eventFd >= 0) {
            m_eventNotifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, this);
            QObject::connect(m_eventNotifier, &QSocketNotifier::activated, this, [this] {
                // Reading sets the eventfd's counter back to zero; otherwise the notifier would
                // fire again at once.
                std::uint64_t count = 0;
                (void)!::read(m_eventFd, &count, sizeof count);
                pump();
            });
        } else {
            logger().error(QStringLiteral("No event channel for the audio output: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        }
        m_sink->start([this](float *out, int frames) { return renderDevice(out, frames); },
                      [this] { waitWhileIdle(); });
        logger().info(m_resampler ? QStringLiteral("Audio output %1 at %2 Hz, mixed at %3 Hz").arg(m_outputName).arg(m_outputRate).arg(m_sampleRate)
                                  : QStringLiteral("Audio output %1 at %2 Hz").arg(m_outputName).arg(m_outputRate));
    }
}

Engine::~Engine()
{
    stopOutput();
    m_sink.reset();
    // The notifier watches the descriptor, so it goes before the descriptor is closed.
    delete m_eventNotifier;
    m_eventNotifier = nullptr;
    if (m_eventFd >= 0)
        ::close(m_eventFd);
    m_eventFd = -1;
    m_root = nullptr;
    m_main.reset();
    processCommands(); // no audio thread any more: apply what is left here
    // Deletes the nodes that those last commands gave back.
    pump();
}

void Engine::connect(Node &source, Node &destination)
{
    send({detail::CommandType::connect, false, source.m_impl, destination.m_impl});
}

void Engine::disconnect(Node &source) { send({detail::CommandType::disconnect, false, source.m_impl}); }

void Engine::stopOutput()
{
    if (!m_sink)
        return;
    {
        // Set under the mutex, so the output's thread cannot miss it between testing its condition
        // and falling asleep.
        std::lock_guard lock(m_idleMutex);
        m_stopping = true;
    }
    m_idleWake.notify_all();
    m_sink->stop();
}

void Engine::send(const detail::Command &command)
{
    // A full queue holds the caller up until the output's thread has taken a command, so none is
    // lost.
    while (!m_commands.push(command)) {
        if (!m_sink)
            processCommands(); // offline: this thread is the audio thread
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Pairs with the fence in waitWhileIdle: either the output sees this command before it rests, or
    // this sees it resting and wakes it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_outputResting.load(std::memory_order_relaxed)) {
        std::lock_guard lock(m_idleMutex);
        m_idleWoken = true;
        m_idleWake.notify_one();
    }
}

void Engine::waitWhileIdle()
{
    std::unique_lock lock(m_idleMutex);
    m_outputResting.store(true, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The queue is checked after the resting flag is raised; a command that is already there skips
    // the wait.
    if (m_commands.empty())
        m_idleWake.wait(lock, [this] { return m_idleWoken || m_stopping; });
    // One wake-up ends one rest. A flag set after this point only cuts the next rest short.
    m_idleWoken = false;
    m_outputResting.store(false, std::memory_order_relaxed);
}

// Keeps a buffer alive while the audio thread reads it through a raw pointer. The count goes up
// with each call and down with each releaseBuffer event: a buffer retained twice is let go at the
// second release.
void Engine::retain(const PcmBufferPtr &buffer)
{
    auto &entry = m_retained[buffer.get()];
    entry.first = buffer;
    ++entry.second;
}

void Engine::post(const detail::Event &event)
{
    // The audio thread must not wait for the main thread, so an event that finds the queue full is
    // counted and left for pump() to report.
    if (!m_events.push(event)) {
        m_droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // One signal until the main thread has pumped: a burst of events costs one wake-up.
    if (m_eventFd >= 0 && !m_eventsSignalled.exchange(true, std::memory_order_acq_rel)) {
        const std::uint64_t one = 1;
        (void)!::write(m_eventFd, &one, sizeof one);
    }
}

void Engine::processCommands()
{
    using detail::CommandType;
    detail::Command c;
    while (m_commands.pop(c)) {
        switch (c.type) {
        case CommandType::connect:
        case CommandType::disconnect:
            // A node has at most one parent, so connecting starts by leaving the old one; a
            // connect without a destination acts as a disconnect.
            if (c.node->parent)
                c.node->parent->removeInput(c.node);
            c.node->parent = nullptr;
            if (c.type == CommandType::connect && c.other) {
                c.other->addInput(c.node);
                c.node->parent = c.other;
            }
            break;
        case CommandType::destroy:
            if (c.node->parent)
                c.node->parent->removeInput(c.node);
            c.node->parent = nullptr;
            // The node hands back what it holds before the free event is posted. After that event
            // the main thread may delete it at any moment, so it must not be touched here again.
            c.node->retire(*this);
            post({detail::EventType::free, c.node});
            break;
        default:
            c.node->handle(c, *this);
            break;
        }
    }
}

bool Engine::renderBlock(float *out, int frames)
{
    processCommands();
    if (m_root && m_root->writeInto(out, frames))
        return true;
    // A writeInto() that produced nothing leaves the buffer undefined, so silence is written out.
    std::memset(out, 0, sizeof(float) * std::size_t(frames) * kChannels);
    return false;
}

bool Engine::renderMix(void *engine, float *out, int frames)
{
    auto *self = static_cast<Engine *>(engine);
    bool produced = false;
    while (frames > 0) {
        // A request for 10000 frames is rendered as 4096, 4096 and 1808.
        const int n = std::min(frames, detail::kMaxBlock);
        // The render call stands first, so that an earlier block with sound cannot short-circuit
        // it away.
        produced = self->renderBlock(out, n) || produced;
        out += n * kChannels;
        frames -= n;
    }
    return produced;
}

bool Engine::renderDevice(float *interleaved, int frames)
{
    const FlushDenormals flush;
    const bool produced = m_resampler ? m_resampler->pull(interleaved, frames, {&Engine::renderMix, this})
                                      : renderMix(this, interleaved, frames);
    if (produced)
        clampToUnit(interleaved, frames * kChannels); // the device takes -1..1; a loud sum is held there
    // Silence alone does not let the output rest: an active node may sound in a later block
    // without a new command.
    return produced || (m_root && m_root->active());
}

void Engine::render(float *interleaved, int frames)
{
    Q_ASSERT(!m_sink);
    const FlushDenormals flush;
    while (frames > 0) {
        const int n = std::min(frames, detail::kMaxBlock);
        // Samples are not clamped on this path, so a loud sum reaches the caller beyond -1..1.
        renderBlock(interleaved, n);
        interleaved += n * kChannels;
        frames -= n;
    }
}

void Engine::pump()
{
    // Cleared before the queue is drained: an event posted just after the last pop then writes a
    // new signal, where clearing afterwards could leave it waiting unannounced.
    m_eventsSignalled.store(false, std::memory_order_release); // events posted from here on signal again
    detail::Event e;
    while (m_events.pop(e)) {
        switch (e.type) {
        case detail::EventType::free:
            delete e.node;
            break;
        case detail::EventType::releaseBuffer: {
            auto it = m_retained.find(e.buffer);
            if (it != m_retained.end() && --it->second.second == 0)
                m_retained.erase(it);
            break;
        }
        default:
            // The remaining events go to the node's handle, and are dropped when the node has
            // none.
            if (e.node->owner)
                e.node->owner->onEvent(e);
            break;
        }
    }
    if (const auto dropped = m_droppedEvents.exchange(0))
        logger().error(QStringLiteral("%1 engine events were dropped").arg(dropped));
}

} // namespace sv::audio
