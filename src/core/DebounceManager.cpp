#include "core/DebounceManager.h"

#include "platform/Clock.h"

#include <cmath>

namespace sv {

DebounceManager::DebounceManager(double intervalSeconds)
    : m_interval(std::isfinite(intervalSeconds) && intervalSeconds > 0 ? intervalSeconds : 0.0)
{
}

DebounceManager::~DebounceManager() = default;

void DebounceManager::debounce(std::function<void()> action)
{
    if (m_pending && *m_pending) {
        (*m_pending)->stop();
        m_pending->reset();
    }
    // The slot keeps the waiting timer alive, also past this manager; firing empties it.
    auto slot = std::make_shared<std::shared_ptr<platform::Timer>>(std::make_shared<platform::Timer>());
    m_pending = slot;
    const int ms = int(std::min(m_interval * 1000.0, 2.0e9));
    (*slot)->startOnce(ms, [slot, action = std::move(action)] {
        auto self = std::move(*slot); // released when this timeout returns
        action();
    });
}

} // namespace sv
