#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sv::audio {

// Ramps two volume values (the "main" side: the owner's current player; the "queue" side: the player
// taking over) linearly in discrete steps, `fadeFPS` steps a second, on the main thread's clock. It
// never touches a player: every step's values go to the owner's two callbacks, clamped to 0..1. At
// most one operation runs; starting one cancels the one before, whose completion then never runs.
// Each operation steps from its own start: the first step one interval after it, the next ones one
// interval apart. Its timer runs only while it does; with no operation running nothing wakes.
class CrossfadeManager final {
public:
    CrossfadeManager(float crossfadeTime, std::int64_t fadeFPS);
    ~CrossfadeManager();
    CrossfadeManager(const CrossfadeManager &) = delete;
    CrossfadeManager &operator=(const CrossfadeManager &) = delete;

    float crossfadeTime() const { return m_crossfadeTime; }
    std::int64_t fadeFPS() const { return m_fadeFPS; }
    bool isRunning() const { return m_run != nullptr; }
    // Seconds until the running operation's last step (0 with none running).
    double remainingSeconds() const;

    // Receive every main-side and queue-side value, on the main thread.
    std::function<void(float)> onChangeMainVolume;
    std::function<void(float)> onChangeQueueVolume;

    // Main side from `target` down to 0, queue side from 0 up to `target`, over `seconds`; both sides
    // are always driven; `completion` runs after the last step.
    void crossfade(std::int64_t seconds, float target, std::function<void()> completion);
    // Each present side from its start value to its target; `duration` is cut to whole seconds. A side
    // without a start value is not driven at all.
    void fade(std::optional<float> mainFrom, std::optional<float> queueFrom, float duration, float mainTo,
              float queueTo, std::function<void()> completion = {});
    void fadeOverSeconds(std::int64_t seconds, std::optional<float> mainFrom, std::optional<float> queueFrom,
                         float mainTo, float queueTo, std::function<void()> completion = {});

    // Cancels the running operation without its completion (what starting another one does).
    void cancel();

private:
    struct Run;
    enum class Kind { crossfade, fade, fadeOverSeconds };
    void start(Kind kind, std::int64_t steps, std::int64_t fps, std::optional<float> mainFrom,
               std::optional<float> queueFrom, float mainTo, float queueTo, std::function<void()> completion);
    static void tick(const std::shared_ptr<Run> &run);
    static void finish(const std::shared_ptr<Run> &run);

    float m_crossfadeTime;
    std::int64_t m_fadeFPS;
    std::shared_ptr<Run> m_run;
};

} // namespace sv::audio
