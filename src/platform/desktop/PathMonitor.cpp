#include "platform/desktop/PathMonitor.h"

#include "platform/Logger.h"

#include <QNetworkInformation>

namespace sv::platform {

namespace {
const Logger &logger()
{
    static const Logger log("NetworkMonitor", "path");
    return log;
}
} // namespace

SystemPathMonitor::SystemPathMonitor() = default;

SystemPathMonitor::~SystemPathMonitor() { cancel(); }

void SystemPathMonitor::start(Handler onUpdate)
{
    m_handler = std::move(onUpdate);
    m_cancelled = false;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)
        || !QNetworkInformation::instance()) {
        logger().info(QStringLiteral("No reachability backend; the network path is taken as satisfied"));
        if (m_handler)
            m_handler(PathStatus::satisfied);
        return;
    }
    auto *info = QNetworkInformation::instance();
    logger().debug(QStringLiteral("Reachability backend: ") + info->backendName());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { deliver(int(reachability)); });
    // The backend reports changes only: the first update carries the current path. Unknown says
    // nothing about the path, so the first update then assumes a connection.
    const auto current = info->reachability();
    if (current == QNetworkInformation::Reachability::Unknown) {
        if (m_handler)
            m_handler(PathStatus::satisfied);
    } else {
        deliver(int(current));
    }
}

void SystemPathMonitor::cancel()
{
    m_cancelled = true;
    if (auto *info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
}

void SystemPathMonitor::deliver(int reachability)
{
    if (m_cancelled || !m_handler)
        return;
    switch (QNetworkInformation::Reachability(reachability)) {
    case QNetworkInformation::Reachability::Unknown:
        return;
    case QNetworkInformation::Reachability::Disconnected:
        m_handler(PathStatus::unsatisfied);
        return;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        m_handler(PathStatus::satisfied);
        return;
    }
}

} // namespace sv::platform
