#include "services/device/LocationManager.h"

#include "platform/Installed.h"

#include "services/ConfigurationService.h"

namespace sv {

using platform::LocationAuthorization;

LocationManager &LocationManager::shared() { return platform::Installed<LocationManager>::get(); }

LocationManager::LocationManager(platform::LocationProvider &manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{
    connect(&m_manager, &platform::LocationProvider::authorizationChanged, this,
            &LocationManager::locationManagerDidChangeAuthorization);
}

LocationManager::~LocationManager()
{
    // Nobody is left to answer: the waiting callers hear "not allowed".
    resumeAll(false);
}

QCoro::Task<bool> LocationManager::requestAuthorization()
{
    switch (m_manager.authorizationStatus()) {
    case LocationAuthorization::authorized:
        co_return true;
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        co_return false;
    case LocationAuthorization::notDetermined:
        break;
    }
    AuthorizationAwaiter awaiter{this};
    if (m_continuations.isEmpty())
        QMetaObject::invokeMethod(this, [this] { m_manager.requestWhenInUseAuthorization(); }, Qt::QueuedConnection);
    co_return co_await awaiter;
}

void LocationManager::locationManagerDidChangeAuthorization()
{
    if (m_continuations.isEmpty())
        return;
    resumeAll(m_manager.authorizationStatus() == LocationAuthorization::authorized);
}

void LocationManager::resumeAll(bool allowed)
{
    const auto waiting = std::exchange(m_continuations, {});
    for (const auto &resume : waiting)
        resume(allowed);
}

SonvaleTrackLocationService &SonvaleTrackLocationService::shared() { return platform::Installed<SonvaleTrackLocationService>::get(); }

SonvaleTrackLocationService::SonvaleTrackLocationService(LocationManager &location, ConfigurationService &configuration)
    : m_location(location), m_configuration(configuration)
{
}

bool SonvaleTrackLocationService::locationChanged() const
{
    const auto position = m_location.lastKnownPosition();
    if (!position)
        return false;
    // Exact comparison on purpose: NaN never equals, so it counts as a change.
    return position->latitude != m_configuration.latitude() || position->longitude != m_configuration.longitude();
}

} // namespace sv
