#include "audio/players/CrossfadeManager.h"

#include "platform/Clock.h"

#include <algorithm>

namespace sv::audio {

namespace {

float clamp01(float x)
{
    if (!(x > 0.0f)) // also NaN
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

} // namespace

struct CrossfadeManager::Run {
    CrossfadeManager *manager = nullptr; // cleared when the manager goes
    Kind kind = Kind::fade;
    std::int64_t steps = 0;
    std::int64_t index = 0;
    std::optional<float> mainFrom, queueFrom;
    float mainTo = 0, queueTo = 0;
    std::function<void()> completion;
    bool delivering = false;
    bool cancelled = false;
    int intervalMs = 1;
    platform::Timer timer; // from the operation's own start; runs only while the operation does
};

CrossfadeManager::CrossfadeManager(float crossfadeTime, std::int64_t fadeFPS)
    : m_crossfadeTime(crossfadeTime), m_fadeFPS(fadeFPS)
{
}

CrossfadeManager::~CrossfadeManager()
{
    if (!m_run)
        return;
    // Caught in its wait, the fade ends silently. Released from one of its own callbacks, it skips
    // the remaining steps and still runs its completion.
    m_run->manager = nullptr;
    if (!m_run->delivering)
        m_run->timer.stop();
    m_run.reset();
}

double CrossfadeManager::remainingSeconds() const
{
    // Steps 0..steps, the next one (index) an interval from now at the latest.
    return m_run ? double(std::max<std::int64_t>(0, m_run->steps + 1 - m_run->index)) * m_run->intervalMs / 1000.0 : 0.0;
}

void CrossfadeManager::cancel()
{
    if (!m_run)
        return;
    m_run->cancelled = true;
    if (!m_run->delivering)
        m_run->timer.stop(); // waiting: ends there, without its completion
    m_run.reset();
}

void CrossfadeManager::crossfade(std::int64_t seconds, float target, std::function<void()> completion)
{
    const std::int64_t f = std::max<std::int64_t>(1, m_fadeFPS);
    start(Kind::crossfade, std::max<std::int64_t>(0, seconds) * f, f, 0.0f, 0.0f, target, target, std::move(completion));
}

void CrossfadeManager::fade(std::optional<float> mainFrom, std::optional<float> queueFrom, float duration,
                            float mainTo, float queueTo, std::function<void()> completion)
{
    const std::int64_t f = std::max<std::int64_t>(1, m_fadeFPS);
    const std::int64_t whole = duration > 0 ? std::int64_t(duration) : 0;
    start(Kind::fade, whole * f, f, mainFrom, queueFrom, mainTo, queueTo, std::move(completion));
}

void CrossfadeManager::fadeOverSeconds(std::int64_t seconds, std::optional<float> mainFrom,
                                       std::optional<float> queueFrom, float mainTo, float queueTo,
                                       std::function<void()> completion)
{
    const std::int64_t f = std::max<std::int64_t>(1, m_fadeFPS);
    start(Kind::fadeOverSeconds, std::max<std::int64_t>(0, seconds) * f, f, mainFrom, queueFrom, mainTo, queueTo,
          std::move(completion));
}

void CrossfadeManager::start(Kind kind, std::int64_t steps, std::int64_t fps, std::optional<float> mainFrom,
                             std::optional<float> queueFrom, float mainTo, float queueTo,
                             std::function<void()> completion)
{
    cancel();
    auto run = std::make_shared<Run>();
    run->manager = this;
    run->kind = kind;
    run->steps = steps;
    run->mainFrom = mainFrom;
    run->queueFrom = queueFrom;
    run->mainTo = mainTo;
    run->queueTo = queueTo;
    run->completion = std::move(completion);
    m_run = run;
    const int intervalMs = std::max(1, int(1000 / fps));
    run->intervalMs = intervalMs;
    std::weak_ptr<Run> weak = run;
    run->timer.start(intervalMs, [weak] {
        if (auto self = weak.lock())
            tick(self);
    });
}

void CrossfadeManager::tick(const std::shared_ptr<Run> &run)
{
    // t = i / steps in single precision; a fade of no steps takes one step straight to its targets.
    const float t = run->steps > 0 ? float(run->index) / float(run->steps) : 1.0f;
    run->delivering = true;
    auto deliverMain = [&](float v) {
        if (run->manager && run->manager->onChangeMainVolume)
            run->manager->onChangeMainVolume(v);
    };
    auto deliverQueue = [&](float v) {
        if (run->manager && run->manager->onChangeQueueVolume)
            run->manager->onChangeQueueVolume(v);
    };
    switch (run->kind) {
    case Kind::crossfade: {
        const float target = run->mainTo;
        const float queue = clamp01(t * target);
        const float main = clamp01(target - queue);
        deliverMain(main);
        deliverQueue(queue);
        break;
    }
    case Kind::fade:
        if (run->mainFrom)
            deliverMain(clamp01(t * (run->mainTo - *run->mainFrom) + *run->mainFrom));
        if (run->queueFrom)
            deliverQueue(clamp01(t * (run->queueTo - *run->queueFrom) + *run->queueFrom));
        break;
    case Kind::fadeOverSeconds:
        if (run->mainFrom)
            deliverMain(clamp01(*run->mainFrom - t * (*run->mainFrom - run->mainTo)));
        if (run->queueFrom)
            deliverQueue(clamp01(*run->queueFrom - t * (*run->queueFrom - run->queueTo)));
        break;
    }
    run->delivering = false;
    ++run->index;
    // Cancelled or released from a callback: the next step sees it at once and takes the end path.
    if (run->cancelled || !run->manager || run->index > run->steps)
        finish(run);
}

void CrossfadeManager::finish(const std::shared_ptr<Run> &run)
{
    run->timer.stop();
    if (run->manager && run->manager->m_run == run)
        run->manager->m_run.reset();
    if (auto completion = std::move(run->completion))
        completion();
}

} // namespace sv::audio
