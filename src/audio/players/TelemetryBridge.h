#pragma once

namespace sv::audio {

// Routes the players' failure reports to crash reporting and the pulse player's listening records to
// the pulse listening analytics. Called once at start-up; tests install fakes instead.
void installTelemetryBridge();

} // namespace sv::audio
