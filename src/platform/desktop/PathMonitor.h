#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace sv::platform {

// Whether the machine has a usable network path. A path is satisfied when any interface reaches a
// network (local, site or internet); it need not reach the internet.
enum class PathStatus { satisfied, unsatisfied };

// Watches the network path. After start() it delivers one update at once with the current path, then
// one for every change, on the main thread. cancel() (or destruction) ends the updates.
class PathMonitor {
public:
    using Handler = std::function<void(PathStatus)>;

    virtual ~PathMonitor() = default;
    virtual void start(Handler onUpdate) = 0;
    virtual void cancel() = 0;
};

// The system's path monitor over QNetworkInformation. Where no reachability backend loads (a
// container without NetworkManager), the path is reported satisfied once and never changes.
class SystemPathMonitor final : public QObject, public PathMonitor {
    Q_OBJECT
public:
    SystemPathMonitor();
    ~SystemPathMonitor() override;

    void start(Handler onUpdate) override;
    void cancel() override;

private:
    void deliver(int reachability);

    Handler m_handler;
    bool m_cancelled = false;
};

} // namespace sv::platform
