#pragma once

#include "audio/engine/Graph.h"
#include "audio/engine/Media.h"
#include "audio/engine/Nodes.h"
#include "audio/engine/Queues.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

class QSocketNotifier;

namespace sv::audio {

class MixResampler;
class OutputSink;
struct EngineWorkers;

// The one audio engine: owns the graph that mixes every source (stream players and nodes) into one
// output. Used from the main thread; the output calls it from its own thread.
//
// Output (the build setting "audio/output" or SONVALE_AUDIO_OUTPUT): "sdl" (the default; falls back to
// "null" when no device opens), "null" (a real-time paced sink that discards the sound), "wav:<path>"
// (real-time paced, written to a WAV file) or "offline" (no thread: tests pull frames with render()).
class Engine : public QObject, private detail::EventSink {
    Q_OBJECT
public:
    static constexpr int kChannels = 2;
    // The rate a real-time engine mixes at: the one the catalogue's streams and the bundled sounds are
    // made at, so that no source is resampled on its own. A device at another rate gets the sum
    // resampled once, on the output's thread.
    static constexpr int kMixRate = 44100;

    // The application's engine, as the composition root built it.
    static Engine &shared();
    // The output the build settings name ("sdl" when none).
    static QString configuredOutput();
    static std::unique_ptr<Engine> createOffline(int sampleRate = 48000);

    // With the owner's background threads, which must outlive the engine and every player on it.
    // `preferredRate` is the rate asked of the output (an offline engine mixes at it).
    Engine(const QString &output, EngineWorkers &workers, int preferredRate = 48000, QObject *parent = nullptr);
    // With background threads of its own.
    explicit Engine(const QString &output, int preferredRate = 48000, QObject *parent = nullptr);
    ~Engine() override;

    EngineWorkers &workers() const { return *m_workers; }

    // The rate every source and node works at (the mix's).
    int sampleRate() const { return m_sampleRate; }
    // The rate the output takes; the mix is resampled to it when the two differ.
    int outputRate() const { return m_outputRate; }
    QString outputName() const { return m_outputName; }
    bool isOffline() const { return !m_sink; }
    MixerNode &mainMixer() { return *m_main; }

    // Whether a paced output is resting because nothing can sound.
    bool isOutputResting() const { return m_outputResting.load(std::memory_order_relaxed); }
    // How many times a playing item fell silent before its end because its decoding fell behind.
    int underruns() const { return m_underruns; }

    // Routes `source` into `destination` (a MixerNode or an EqNode), leaving its previous destination.
    void connect(Node &source, Node &destination);
    void disconnect(Node &source);

    // Offline engines only: renders `frames` interleaved stereo frames (commands sent so far apply first).
    void render(float *interleaved, int frames);
    // Delivers what the audio thread reported (loop passes, ends, completions) and frees what it gave
    // back. With a real-time output it runs by itself as soon as there is something to deliver;
    // offline tests call it after render().
    void pump();

    // Internal to the engine's classes.
    void send(const detail::Command &command);
    void retain(const PcmBufferPtr &buffer);
    void countUnderrun() { ++m_underruns; }
    // The output's thread: renders `frames` frames; false when nothing can sound until a command comes.
    bool renderDevice(float *interleaved, int frames);

private:
    Engine(const QString &output, EngineWorkers *workers, int preferredRate, QObject *parent);
    void post(const detail::Event &event) override;
    void processCommands();
    // Whether anything was added to `out`.
    bool renderBlock(float *out, int frames);
    // `frames` frames of the mix, a block at a time; whether anything sounded.
    static bool renderMix(void *engine, float *out, int frames);
    void waitWhileIdle(); // the output's thread
    void stopOutput();

    std::unique_ptr<EngineWorkers> m_ownWorkers; // first: gone last, after the players' items it serves
    EngineWorkers *m_workers;
    int m_sampleRate = 48000;
    int m_outputRate = 48000;
    int m_underruns = 0;
    std::unique_ptr<MixResampler> m_resampler; // when the output's rate is not the mix's
    QString m_outputName;
    std::unique_ptr<OutputSink> m_sink;
    // Each holds what one side posts before the other takes it: the output takes the commands at every
    // block and the main thread the events at every turn of its loop, so a few dozen wait at most;
    // thousands of slots leave room for a main thread held up for seconds.
    SpscQueue<detail::Command> m_commands{4096};
    SpscQueue<detail::Event> m_events{4096};
    std::atomic<std::uint64_t> m_droppedEvents{0};
    std::unordered_map<const PcmBuffer *, std::pair<PcmBufferPtr, int>> m_retained;
    std::unique_ptr<MixerNode> m_main;
    detail::NodeImpl *m_root = nullptr;

    // Events reach the main thread through an eventfd, written once until pump() runs.
    int m_eventFd = -1;
    QSocketNotifier *m_eventNotifier = nullptr;
    std::atomic<bool> m_eventsSignalled{false};

    // A paced output rests while the graph is idle; a command wakes it.
    std::mutex m_idleMutex;
    std::condition_variable m_idleWake;
    std::atomic<bool> m_outputResting{false};
    bool m_idleWoken = false; // under m_idleMutex
    bool m_stopping = false;  // under m_idleMutex
};

} // namespace sv::audio
