#include "audio/players/PlayerFailureReporter.h"

#include <atomic>

namespace sv::audio {

namespace {
std::atomic<PlayerFailureReporter *> g_reporter{nullptr};
}

PlayerFailureReporter *PlayerFailureReporter::shared() { return g_reporter.load(); }
void PlayerFailureReporter::setShared(PlayerFailureReporter *reporter) { g_reporter.store(reporter); }

} // namespace sv::audio
