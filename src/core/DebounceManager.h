#pragma once

#include <functional>
#include <memory>

namespace sv {

namespace platform { class Timer; }

// Runs the latest requested action once `interval` has passed without a newer request. A request
// still waiting when the manager is destroyed runs all the same. Main thread only.
class DebounceManager {
public:
    explicit DebounceManager(double intervalSeconds);
    ~DebounceManager();
    DebounceManager(const DebounceManager &) = delete;
    DebounceManager &operator=(const DebounceManager &) = delete;

    double interval() const { return m_interval; }
    void debounce(std::function<void()> action);

private:
    double m_interval;
    std::shared_ptr<std::shared_ptr<platform::Timer>> m_pending;
};

} // namespace sv
