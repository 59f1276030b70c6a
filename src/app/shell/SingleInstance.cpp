#include "app/shell/SingleInstance.h"

#include "app/shell/DesktopShell.h"
#include "auth/RedirectHandOver.h"
#include "platform/Logger.h"
#include "platform/desktop/BusConnection.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace sv {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger("Sonvale", "app");
    return logger;
}

// The owner has the name but has not yet put its objects on the bus: it is still starting.
bool isStarting(const QString &error)
{
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
           || error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")
           || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

// The owner left between the claim and the call: the name may be free now.
bool isGone(const QString &error)
{
    return error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
           || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

QDBusMessage SingleInstance::handOverCall(const std::optional<QUrl> &redirect, const QString &action)
{
    if (redirect)
        return RedirectHandOver::handOverCall(*redirect);
    return ApplicationBusObject::handOverCall(RedirectHandOver::serviceName(), action);
}

SingleInstance::Outcome SingleInstance::start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver,
                                              Timing timing)
{
    platform::keepReadingLargeMessages(bus);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const platform::BusNameClaimResult claim = platform::claimBusName(bus, service, timing.answerMs);
        if (claim.claim == platform::BusNameClaim::owned)
            return Outcome::instance;
        if (claim.claim == platform::BusNameClaim::unavailable) {
            log().warning(QStringLiteral("The session bus did not give the name %1 (%2): running alone, without the "
                                         "check for another instance").arg(service, claim.error));
            return Outcome::alone;
        }

        const QString owner = bus.interface() ? bus.interface()->serviceOwner(service).value() : QString();
        const QDBusMessage reply = bus.call(handOver, QDBus::Block, timing.answerMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            log().info(QStringLiteral("Sonvale is already running; handed over to it"));
            return Outcome::handedOver;
        }
        const QString error = reply.errorName();
        if ((isStarting(error) || isGone(error)) && waited.elapsed() < timing.startMs) {
            QThread::msleep(ulong(timing.retryMs));
            continue;
        }
        // The launcher's Quit ends the instance at once, perhaps before its answer is out: an owner that
        // took the call and then left the bus did take it.
        if (!owner.isEmpty() && bus.interface() && !bus.interface()->isServiceRegistered(owner).value()) {
            log().info(QStringLiteral("Sonvale was running; handed over to it, and it ended"));
            return Outcome::handedOver;
        }
        log().warning(QStringLiteral("The running instance did not take this launch over (%1)").arg(error));
        std::fputs("Sonvale is already running but does not answer; this launch ends without starting another "
                   "instance.\n", stderr);
        std::fflush(stderr);
        return Outcome::noAnswer;
    }
}

} // namespace sv
