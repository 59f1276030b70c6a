#pragma once

#include <QHostAddress>
#include <QUrl>

namespace sv::platform::crash {

// Reports leave the machine over https only; plain http is accepted for the loopback stand-in.
inline bool isPermittedEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace sv::platform::crash
