#pragma once

#include "services/telemetry/AnalyticEvent.h"
#include "services/telemetry/AnalyticManager.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace sv {

// The record of the pulse listening going on. startSession stamps the start and announces it;
// endSession sums the listening up in "pulse_activity", then sends "pulse_stop"; callers follow with
// reset. The pulse presets fill the fields directly. Main thread only.
class PulseAnalyticsManager {
public:
    static PulseAnalyticsManager &shared();

    PulseAnalyticsManager() = default;
    // A record sending through `analytics` (tests give their own engines).
    explicit PulseAnalyticsManager(AnalyticManager analytics) : m_analytics(std::move(analytics)) {}

    std::optional<QDateTime> startedPulseDate;
    std::optional<PulseArtist> artist;
    std::optional<QString> pulseName; // preset title, "A" to "I"
    std::optional<double> lastVolume;
    std::optional<QString> speed;     // "1x", "2x" or "3x"

    void startSession();
    void endSession();
    void reset();

private:
    AnalyticManager m_analytics;
};

} // namespace sv
