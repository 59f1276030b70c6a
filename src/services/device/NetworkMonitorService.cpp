#include "services/device/NetworkMonitorService.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"

namespace sv {

NetworkMonitorService &NetworkMonitorService::shared() { return platform::Installed<NetworkMonitorService>::get(); }

NetworkMonitorService::NetworkMonitorService(std::unique_ptr<platform::PathMonitor> monitor, AnalyticManager analytics)
    : m_monitor(std::move(monitor)), m_analytics(std::move(analytics))
{
}

NetworkMonitorService::~NetworkMonitorService()
{
    m_alive.reset();
    if (m_monitor)
        m_monitor->cancel();
}

void NetworkMonitorService::start()
{
    if (m_started || !m_monitor)
        return;
    m_started = true;
    std::weak_ptr<bool> alive = m_alive;
    m_monitor->start([this, alive](platform::PathStatus status) {
        if (alive.expired())
            return;
        pathUpdated(status);
    });
}

void NetworkMonitorService::pathUpdated(platform::PathStatus status)
{
    const bool wasConnected = isConnected();
    const bool connected = status == platform::PathStatus::satisfied;
    m_isConnected.store(connected, std::memory_order_release);
    if (!wasConnected && connected)
        m_analytics.send(AnalyticEvent::connectionRestored);
    if (!connected)
        m_analytics.send(AnalyticEvent::connectionProblem);
    if (connected != wasConnected)
        platform::NotificationCenter::defaultCenter().post(NotificationName::connectivityIssue);
}

} // namespace sv
