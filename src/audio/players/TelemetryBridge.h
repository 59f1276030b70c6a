#pragma once

#include <memory>

namespace sv {
class CrashlyticsManager;
class PulseAnalyticsManager;
} // namespace sv

namespace sv::audio {

class PlayerFailureReporter;
class PulseListeningAnalytics;

// Routes the players' failure reports to crash reporting and the pulse player's listening records to
// the pulse listening analytics while it lives. The composition root holds one; tests install fakes.
class TelemetryBridge {
public:
    TelemetryBridge(CrashlyticsManager &crash, PulseAnalyticsManager &pulse);
    ~TelemetryBridge();
    TelemetryBridge(const TelemetryBridge &) = delete;
    TelemetryBridge &operator=(const TelemetryBridge &) = delete;

private:
    std::unique_ptr<PlayerFailureReporter> m_reporter;
    std::unique_ptr<PulseListeningAnalytics> m_analytics;
};

} // namespace sv::audio
