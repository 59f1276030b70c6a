#pragma once

// The application's own connection to the session bus: the claim of a well-known name, and a connection
// that keeps reading whatever size of message arrives.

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

// The client library stops reading a connection while the messages it has read but not yet freed add up
// to more than its received-size limit (63 MiB by default), and starts again from whichever thread frees
// them. Qt's bus thread owns the connection's socket notifier, but a call to an object of the main
// thread is freed on the main thread, where the notifier cannot be switched back on: one call of about
// that size leaves the connection deaf for good. A single message is bounded by the protocol (128 MiB);
// lifting the received-size limit on `bus` means reading never stops, so a call of any size is read,
// refused by its handler and freed like any other. False when `bus` is not connected.
bool keepReadingLargeMessages(const QDBusConnection &bus);

} // namespace sv::platform
