#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace sv::audio {

// Where the mix goes. A sink runs its own thread (or the device's callback thread) and pulls frames
// through `render`, which must not block. `render` returns false when nothing can sound until the
// engine is told something new; a sink that may rest then calls `waitWhileIdle`, which returns when
// there is work again (or at once).
class OutputSink {
public:
    using Render = std::function<bool(float *interleaved, int frames)>;
    using WaitWhileIdle = std::function<void()>;
    virtual ~OutputSink() = default;
    // Starts pulling; `render` then runs on the sink's thread until stop().
    virtual void start(Render render, WaitWhileIdle waitWhileIdle) = 0;
    virtual void stop() = 0;
    virtual int sampleRate() const = 0;
    virtual QString name() const = 0;

    // An opened sink for "sdl", "null" or "wav:<path>"; nullptr with `error` set when it cannot open.
    static std::unique_ptr<OutputSink> create(const QString &spec, int preferredRate, QString *error);
};

} // namespace sv::audio
