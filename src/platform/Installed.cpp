/*
 * Holds the process-wide flag that allows process defaults; it starts as allowed and is atomic.
 */
#include "platform/Installed.h"

#include <atomic>

namespace sv::platform {

namespace {
std::atomic<bool> g_defaultsAllowed{true};
}

void setProcessDefaultsAllowed(bool allowed) { g_defaultsAllowed.store(allowed); }

bool processDefaultsAllowed() { return g_defaultsAllowed.load(); }

} // namespace sv::platform
