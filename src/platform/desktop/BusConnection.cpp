#include "platform/desktop/BusConnection.h"

#include <QDBusMessage>
#include <QVariant>

#include <dbus/dbus.h>

#include <climits>

namespace sv::platform {

BusNameClaimResult claimBusName(const QDBusConnection &bus, const QString &name, int timeoutMs)
{
    if (!bus.isConnected())
        return {BusNameClaim::unavailable, bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("not connected")};
    QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral(DBUS_SERVICE_DBUS), QStringLiteral(DBUS_PATH_DBUS),
                                                          QStringLiteral(DBUS_INTERFACE_DBUS), QStringLiteral("RequestName"));
    request << name << uint(DBUS_NAME_FLAG_DO_NOT_QUEUE);
    const QDBusMessage reply = bus.call(request, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {BusNameClaim::unavailable, reply.errorName() + QStringLiteral(": ") + reply.errorMessage()};
    switch (reply.arguments().constFirst().toUInt()) {
    case DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
    case DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER:
        return {BusNameClaim::owned, {}};
    case DBUS_REQUEST_NAME_REPLY_EXISTS:
        return {BusNameClaim::taken, {}};
    default:
        return {BusNameClaim::unavailable, QStringLiteral("unexpected answer to RequestName")};
    }
}

bool keepReadingLargeMessages(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.internalPointer())
        return false;
    // The limit's counter is a long; nothing read in a run comes near it.
    dbus_connection_set_max_received_size(static_cast<DBusConnection *>(bus.internalPointer()), LONG_MAX);
    return true;
}

} // namespace sv::platform
