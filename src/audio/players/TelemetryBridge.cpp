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
    explicit CrashReportingFailureReporter(CrashlyticsManager &crash) : m_crash(crash) {}
    void log(const QString &message) override { m_crash.log(message); }

private:
    CrashlyticsManager &m_crash;
};

class PulseAnalyticsBridge final : public PulseListeningAnalytics {
public:
    explicit PulseAnalyticsBridge(PulseAnalyticsManager &pulse) : m_pulse(pulse) {}
    void setArtist(const QString &artist) override
    {
        if (artist == rawValue(PulseArtist::lunebrook))
            m_pulse.artist = PulseArtist::lunebrook;
        else
            m_pulse.artist.reset();
    }
    void startSession() override { m_pulse.startSession(); }

private:
    PulseAnalyticsManager &m_pulse;
};

} // namespace

TelemetryBridge::TelemetryBridge(CrashlyticsManager &crash, PulseAnalyticsManager &pulse)
    : m_reporter(std::make_unique<CrashReportingFailureReporter>(crash)),
      m_analytics(std::make_unique<PulseAnalyticsBridge>(pulse))
{
    PlayerFailureReporter::setShared(m_reporter.get());
    PulseListeningAnalytics::setShared(m_analytics.get());
}

TelemetryBridge::~TelemetryBridge()
{
    if (PlayerFailureReporter::shared() == m_reporter.get())
        PlayerFailureReporter::setShared(nullptr);
    if (PulseListeningAnalytics::shared() == m_analytics.get())
        PulseListeningAnalytics::setShared(nullptr);
}

} // namespace sv::audio
