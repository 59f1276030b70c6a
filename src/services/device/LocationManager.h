#pragma once

#include "platform/desktop/LocationProvider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <coroutine>
#include <functional>
#include <optional>

namespace sv {

class ConfigurationService;

// The application's one location manager: asks for location use and hands out the position the
// system holds (none without the listener's consent). Used on the main thread.
class LocationManager final : public QObject {
    Q_OBJECT
public:
    static LocationManager &shared();

    explicit LocationManager(platform::LocationProvider &manager, QObject *parent = nullptr);
    ~LocationManager() override;

    platform::LocationProvider &manager() const { return m_manager; }

    // Whether location use is allowed, asking the listener when nobody has decided yet. Callers that
    // ask while a question is open share its answer.
    QCoro::Task<bool> requestAuthorization();

    // The last known position for the next-track request; none without consent or without a fix.
    std::optional<platform::GeoPosition> lastKnownPosition() const { return m_manager.lastKnownPosition(); }

    // The authorisation changed: finishes the callers waiting for an answer.
    void locationManagerDidChangeAuthorization();

private:
    struct AuthorizationAwaiter {
        LocationManager *manager;
        bool result = false;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            manager->m_continuations.append([this, handle](bool allowed) {
                result = allowed;
                handle.resume();
            });
        }
        bool await_resume() const noexcept { return result; }
    };

    void resumeAll(bool allowed);

    platform::LocationProvider &m_manager;
    QList<std::function<void(bool)>> m_continuations;
};

// Whether the listener has moved since the last weather answer.
class SonvaleTrackLocationService {
public:
    static SonvaleTrackLocationService &shared();

    SonvaleTrackLocationService(LocationManager &location, ConfigurationService &configuration);

    // True when the known position differs from the stored latitude or longitude (exact comparison; a
    // coordinate that is not a number differs); false without a known position.
    bool locationChanged() const;

private:
    LocationManager &m_location;
    ConfigurationService &m_configuration;
};

} // namespace sv
