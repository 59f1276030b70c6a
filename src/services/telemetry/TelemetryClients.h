#pragma once

namespace sv {

// Attaches the application's own analytics and crash-reporting clients to the fronts
// (AnalyticManager's engine and CrashlyticsManager). Called once by the launch sequence, on the main
// thread, before the engines are initialised and the crash clients started.
void attachTelemetryClients();

} // namespace sv
