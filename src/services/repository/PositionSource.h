#pragma once

#include <optional>

namespace sv {

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const GeoPosition &) const = default;
};

// Where the next-track request reads the device's position from: the most recent position the
// location service holds, and only with the listener's consent. The location service installs
// itself at start-up; without one there is no position.
class PositionSource {
public:
    virtual ~PositionSource() = default;

    virtual std::optional<GeoPosition> lastKnownPosition() const = 0;

    // The installed source; nullptr until one is installed.
    static PositionSource *shared();
    static void setShared(PositionSource *source);
};

} // namespace sv
