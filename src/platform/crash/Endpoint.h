#pragma once

#include "platform/NetworkPolicy.h"

namespace sv::platform::crash {

// Reports leave the machine over https only; plain http is accepted for the loopback stand-in.
inline bool isPermittedEndpoint(const QUrl &url) { return isPermittedRemoteAddress(url); }

} // namespace sv::platform::crash
