#pragma once

// The application's own connection to the session bus: the claim of a well-known name.

#include <QDBusConnection>
#include <QString>

namespace sv::platform {

// What asking the bus for a well-known name gave.
enum class BusNameClaim {
    owned,       // this connection is the name's only owner
    taken,       // another connection owns it (we do not queue for it)
    unavailable, // no bus, or the bus refused or did not answer
};

struct BusNameClaimResult {
    BusNameClaim claim = BusNameClaim::unavailable;
    QString error; // why, when unavailable
};

// Asks the bus for `name` without queueing and without taking it from an owner (RequestName with
// DO_NOT_QUEUE): of connections that ask at the same moment, exactly one owns the name. Blocks until
// the bus answers (at most `timeoutMs`).
BusNameClaimResult claimBusName(const QDBusConnection &bus, const QString &name, int timeoutMs = 5000);

} // namespace sv::platform
