#include "audio/players/TelemetryBridge.h"

#include "audio/players/PlayerFailureReporter.h"
#include "audio/players/PulseListeningAnalytics.h"
#include "services/telemetry/AnalyticEvent.h"
#include "services/telemetry/CrashlyticsManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"

namespace sv::audio {

namespace {

class CrashReportingFailureReporter final : public PlayerFailureReporter {
public:
    void log(const QString &message) override { CrashlyticsManager::shared().log(message); }
};

class PulseAnalyticsBridge final : public PulseListeningAnalytics {
public:
    void setArtist(const QString &artist) override
    {
        auto &pulse = PulseAnalyticsManager::shared();
        if (artist == rawValue(PulseArtist::lunebrook))
            pulse.artist = PulseArtist::lunebrook;
        else
            pulse.artist.reset();
    }
    void startSession() override { PulseAnalyticsManager::shared().startSession(); }
};

} // namespace

void installTelemetryBridge()
{
    static CrashReportingFailureReporter reporter;
    static PulseAnalyticsBridge analytics;
    PlayerFailureReporter::setShared(&reporter);
    PulseListeningAnalytics::setShared(&analytics);
}

} // namespace sv::audio
