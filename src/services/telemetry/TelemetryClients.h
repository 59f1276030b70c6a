#pragma once

namespace sv {

namespace platform::analytics {
class AnalyticsClient;
}
namespace platform::crash {
class CrashLog;
class ErrorEventClient;
} // namespace platform::crash

class CrashlyticsManager;

// Attaches the application's own analytics and crash-reporting clients to the fronts
// (AnalyticManager's engine and `crashReporting`). Called once by the launch sequence, on the main
// thread, before the engines are initialised and the crash clients started.
void attachTelemetryClients(platform::analytics::AnalyticsClient &analyticsClient, platform::crash::CrashLog &crashLog,
                            platform::crash::ErrorEventClient &errorEvents, CrashlyticsManager &crashReporting);

} // namespace sv
