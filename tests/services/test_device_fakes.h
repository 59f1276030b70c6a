#pragma once

#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/LocationProvider.h"
#include "platform/desktop/PathMonitor.h"

#include <QList>

namespace sv::test {

// A path monitor driven by the test: start() delivers `initial` at once, update() the next path.
class FakePathMonitor final : public platform::PathMonitor {
public:
    explicit FakePathMonitor(platform::PathStatus initial) : m_initial(initial) {}

    void start(Handler onUpdate) override
    {
        ++starts;
        m_handler = std::move(onUpdate);
        update(m_initial);
    }
    void cancel() override
    {
        cancelled = true;
        if (cancelledOut)
            *cancelledOut = true;
    }
    void update(platform::PathStatus status)
    {
        if (m_handler && !cancelled)
            m_handler(status);
    }

    int starts = 0;
    bool cancelled = false;
    bool *cancelledOut = nullptr; // set on cancel; outlives the monitor

private:
    platform::PathStatus m_initial;
    Handler m_handler;
};

// A position source holding whatever the test puts in it.
class FakePositionSource final : public platform::PositionSource {
public:
    bool isAvailable() const override { return available; }
    std::optional<platform::GeoPosition> lastKnownPosition() const override { return position; }
    void requestUpdate() override { ++updateRequests; }

    bool available = true;
    std::optional<platform::GeoPosition> position;
    int updateRequests = 0;
};

// A notification server that records what it is asked to show.
class FakeNotificationServer final : public platform::NotificationServer {
public:
    struct Shown {
        platform::UserNotification notification;
        platform::PresentationOptions options;
    };

    void probe(std::function<void(bool, const QString &)> done) override
    {
        ++probes;
        done(available, available ? QStringLiteral("fake server") : QStringLiteral("no server answers"));
    }
    void show(const platform::UserNotification &notification, platform::PresentationOptions options,
              std::function<void(std::optional<uint>)> done) override
    {
        shown.append({notification, options});
        done(uint(shown.size()));
    }
    void activate(uint id, const QString &action)
    {
        if (onActivated)
            onActivated(id, action);
    }

    bool available = true;
    int probes = 0;
    QList<Shown> shown;
};

} // namespace sv::test
