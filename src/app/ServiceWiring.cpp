#include "app/ServiceWiring.h"

#include "platform/desktop/DesktopNotifications.h"
#include "services/device/LocationManager.h"
#include "services/device/NotificationService.h"
#include "services/repository/PositionSource.h"
#include "services/repository/SonvaleRepository.h"

namespace sv {

namespace {

class LocationManagerPosition final : public PositionSource {
public:
    std::optional<GeoPosition> lastKnownPosition() const override
    {
        const auto position = LocationManager::shared().lastKnownPosition();
        if (!position)
            return std::nullopt;
        return GeoPosition{position->latitude, position->longitude};
    }
};

} // namespace

void wireServices()
{
    static LocationManagerPosition position;
    PositionSource::setShared(&position);

    NotificationService::shared().setPushTokenUpload([](const QString &token) -> QCoro::Task<std::optional<bool>> {
        const SonvaleRepository repository;
        const auto confirmation = co_await repository.savePushToken(token);
        co_return confirmation ? confirmation->success : std::nullopt;
    });
    NotificationService::shared().setUpAtLaunch(platform::DesktopNotifications::current());
}

} // namespace sv
