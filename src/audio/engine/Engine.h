#pragma once

#include "audio/engine/Graph.h"
#include "audio/engine/Media.h"
#include "audio/engine/Nodes.h"
#include "audio/engine/Queues.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <unordered_map>

namespace sv::audio {

class OutputSink;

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

    // The application's engine, as the composition root built it.
    static Engine &shared();
    // The output the build settings name ("sdl" when none).
    static QString configuredOutput();
    static std::unique_ptr<Engine> createOffline(int sampleRate = 48000);

    explicit Engine(const QString &output, int preferredRate = 48000, QObject *parent = nullptr);
    ~Engine() override;

    int sampleRate() const { return m_sampleRate; }
    QString outputName() const { return m_outputName; }
    bool isOffline() const { return !m_sink; }
    MixerNode &mainMixer() { return *m_main; }

    // Routes `source` into `destination` (a MixerNode or an EqNode), leaving its previous destination.
    void connect(Node &source, Node &destination);
    void disconnect(Node &source);

    // Offline engines only: renders `frames` interleaved stereo frames (commands sent so far apply first).
    void render(float *interleaved, int frames);
    // Delivers what the audio thread reported (loop passes, ends, completions) and frees what it gave
    // back. Runs by itself every 20 ms with a real-time output; offline tests call it after render().
    void pump();

    // Internal to the engine's classes.
    void send(const detail::Command &command);
    void retain(const PcmBufferPtr &buffer);
    void renderDevice(float *interleaved, int frames); // the output's thread

private:
    void post(const detail::Event &event) override;
    void processCommands();
    void renderBlock(float *out, int frames);

    int m_sampleRate = 48000;
    QString m_outputName;
    std::unique_ptr<OutputSink> m_sink;
    SpscQueue<detail::Command> m_commands{16384};
    SpscQueue<detail::Event> m_events{16384};
    std::atomic<std::uint64_t> m_droppedEvents{0};
    std::unordered_map<const PcmBuffer *, std::pair<PcmBufferPtr, int>> m_retained;
    std::unique_ptr<MixerNode> m_main;
    detail::NodeImpl *m_root = nullptr;
    QTimer m_pumpTimer;
};

} // namespace sv::audio
