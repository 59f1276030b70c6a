#include "app/shell/SingleInstance.h"

#include "app/shell/AppCommands.h"
#include "app/shell/DesktopShell.h"
#include "auth/RedirectHandOver.h"
#include "platform/Logger.h"
#include "platform/desktop/BusConnection.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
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

// The longest action name the inbox keeps; the ten names are far shorter.
constexpr qsizetype kMaxActionName = 64;

} // namespace

HandOverInbox::HandOverInbox()
{
    m_thread.setObjectName(QStringLiteral("hand-over"));
    m_thread.start();
}

HandOverInbox::~HandOverInbox()
{
    if (m_registered)
        m_bus.unregisterObject(ApplicationBusObject::objectPath(), QDBusConnection::UnregisterTree);
    m_thread.quit();
    m_thread.wait();
}

bool HandOverInbox::registerOn(QDBusConnection bus)
{
    if (m_registered || !bus.isConnected())
        return m_registered;
    // One object under the application's path answers for the sign-in's path below it as well.
    m_registered = bus.registerVirtualObject(ApplicationBusObject::objectPath(), this, QDBusConnection::SubPath);
    if (!m_registered)
        return false;
    m_bus = bus;
    // Calls are answered on the inbox's own thread from here on (the bus connection's helpers for this
    // object, made on this thread, go along with it).
    moveToThread(&m_thread);
    return true;
}

void HandOverInbox::deliverTo(Receiver receiver)
{
    m_receiver = std::move(receiver);
    QMutexLocker locker(&m_mutex);
    m_delivering = bool(m_receiver);
    if (!m_delivering)
        return;
    // Posted while the lock is held: a hand-over taken meanwhile comes after these.
    for (const HandOver &kept : std::as_const(m_kept))
        post(kept);
    m_kept.clear();
}

void HandOverInbox::post(const HandOver &handOver)
{
    QMetaObject::invokeMethod(
        &m_main,
        [this, handOver] {
            if (m_receiver)
                m_receiver(handOver);
        },
        Qt::QueuedConnection);
}

void HandOverInbox::take(const HandOver &handOver)
{
    QMutexLocker locker(&m_mutex);
    if (m_delivering)
        post(handOver);
    else
        m_kept.append(handOver);
}

bool HandOverInbox::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const auto refuse = [&](const char *error, const QString &text) {
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(QString::fromLatin1(error), text.left(kMaxActionName)));
        return true;
    };
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList arguments = message.arguments();
    std::optional<HandOver> handOver;
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable")) {
        if (member != QLatin1String("Introspect"))
            return refuse("org.freedesktop.DBus.Error.UnknownMethod", member);
        if (message.isReplyRequired()) {
            connection.send(message.createReply(
                QVariant(QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                                        "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>") +
                         introspect(path) + QStringLiteral("</node>\n"))));
        }
        return true;
    }
    if (path == RedirectHandOver::objectPath()) {
        if (!interface.isEmpty() && interface != RedirectHandOver::interfaceName())
            return refuse("org.freedesktop.DBus.Error.UnknownInterface", interface);
        if (member != QLatin1String("OpenUrl"))
            return refuse("org.freedesktop.DBus.Error.UnknownMethod", member);
        if (signature != QLatin1String("s"))
            return refuse("org.freedesktop.DBus.Error.InvalidArgs", signature);
        // No redirect is longer; the sign-in drops anything else unread.
        const QString address = arguments.constFirst().toString();
        if (address.size() <= RedirectHandOver::kMaxAddressLength)
            handOver = HandOver{HandOver::Kind::redirect, address};
    } else if (path == ApplicationBusObject::objectPath()) {
        if (!interface.isEmpty() && interface != ApplicationBusObject::interfaceName())
            return refuse("org.freedesktop.DBus.Error.UnknownInterface", interface);
        if (member == QLatin1String("Activate")) {
            if (signature != QLatin1String("a{sv}"))
                return refuse("org.freedesktop.DBus.Error.InvalidArgs", signature);
            handOver = HandOver{HandOver::Kind::activate, {}};
        } else if (member == QLatin1String("ActivateAction")) {
            if (signature != QLatin1String("sava{sv}"))
                return refuse("org.freedesktop.DBus.Error.InvalidArgs", signature);
            // Only the names of the command model are taken.
            const QString name = arguments.constFirst().toString();
            if (name.size() <= kMaxActionName && AppCommands::fromActionName(name))
                handOver = HandOver{HandOver::Kind::action, name};
        } else if (member == QLatin1String("Open")) {
            if (signature != QLatin1String("asa{sv}"))
                return refuse("org.freedesktop.DBus.Error.InvalidArgs", signature);
            // Addresses reach the sign-in through its own hand-over; an open only brings the window back.
            handOver = HandOver{HandOver::Kind::activate, {}};
        } else {
            return refuse("org.freedesktop.DBus.Error.UnknownMethod", member);
        }
    } else {
        return refuse("org.freedesktop.DBus.Error.UnknownObject", path);
    }
    // Answered before it is acted on: the launch that sent it may end now.
    if (message.isReplyRequired())
        connection.send(message.createReply());
    if (handOver)
        take(*handOver);
    return true;
}

QString HandOverInbox::introspect(const QString &path) const
{
    if (path == RedirectHandOver::objectPath()) {
        return QStringLiteral("<interface name=\"%1\"><method name=\"OpenUrl\"><arg name=\"address\" type=\"s\" "
                              "direction=\"in\"/></method></interface>")
            .arg(RedirectHandOver::interfaceName());
    }
    if (path == ApplicationBusObject::objectPath()) {
        return QStringLiteral("<interface name=\"%1\">"
                              "<method name=\"Activate\"><arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/></method>"
                              "<method name=\"ActivateAction\"><arg name=\"action_name\" type=\"s\" direction=\"in\"/>"
                              "<arg name=\"parameter\" type=\"av\" direction=\"in\"/>"
                              "<arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/></method>"
                              "<method name=\"Open\"><arg name=\"uris\" type=\"as\" direction=\"in\"/>"
                              "<arg name=\"platform_data\" type=\"a{sv}\" direction=\"in\"/></method>"
                              "</interface><node name=\"SignIn\"/>")
            .arg(ApplicationBusObject::interfaceName());
    }
    return {};
}

QDBusConnection SingleInstance::connection()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("sonvale-instance"));
}

QDBusMessage SingleInstance::handOverCall(const std::optional<QUrl> &redirect, const QString &action)
{
    if (redirect)
        return RedirectHandOver::handOverCall(*redirect);
    return ApplicationBusObject::handOverCall(RedirectHandOver::serviceName(), action);
}

SingleInstance::Outcome SingleInstance::start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver,
                                              Timing timing, HandOverInbox *inbox)
{
    platform::keepReadingLargeMessages(bus);
    // Ready for hand-overs before the name can reach this connection.
    if (inbox)
        inbox->registerOn(bus);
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
