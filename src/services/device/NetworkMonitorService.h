#pragma once

#include "platform/desktop/PathMonitor.h"
#include "services/telemetry/AnalyticManager.h"

#include <atomic>
#include <memory>

namespace sv {

// Whether the machine has a usable network path. Starts out connected; after start() the first path
// update comes at once, then one for every change. Losing and regaining the path go to analytics
// ("connection_problem" on every update without a path, "connection_restored" when it comes back) and
// each change of the flag posts "connectivity issue" once.
class NetworkMonitorService {
public:
    // The process-wide service on the system's path monitor.
    static NetworkMonitorService &shared();

    // A service on the given monitor, sending analytics through `analytics`.
    explicit NetworkMonitorService(std::unique_ptr<platform::PathMonitor> monitor, AnalyticManager analytics = {});
    ~NetworkMonitorService();
    NetworkMonitorService(const NetworkMonitorService &) = delete;
    NetworkMonitorService &operator=(const NetworkMonitorService &) = delete;

    // Begins monitoring; later calls do nothing.
    void start();

    // Read from any thread.
    bool isConnected() const { return m_isConnected.load(std::memory_order_acquire); }

private:
    void pathUpdated(platform::PathStatus status);

    std::unique_ptr<platform::PathMonitor> m_monitor;
    AnalyticManager m_analytics;
    std::atomic<bool> m_isConnected{true};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_started = false;
};

} // namespace sv
