#pragma once

#include <QString>
#include <QUrl>

namespace sv::platform {

// True for "localhost" and every loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// Whether data may be sent to or fetched from `url`: https to any host, plain http only to a loopback
// host (the stand-in services). Every other scheme is refused.
bool isPermittedRemoteAddress(const QUrl &url);

} // namespace sv::platform
