#include "platform/desktop/DesktopNotifications.h"

#include "platform/Installed.h"

#include "platform/Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace sv::platform {

namespace {
const Logger &logger()
{
    static const Logger log("Notifications", "desktop");
    return log;
}

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

QString UserNotification::description() const
{
    return identifier + QStringLiteral(": ") + title + QStringLiteral(" / ") + body;
}

// --- D-Bus server ---

DBusNotificationServer::DBusNotificationServer() = default;
DBusNotificationServer::~DBusNotificationServer() = default;

void DBusNotificationServer::probe(std::function<void(bool, const QString &)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false, QStringLiteral("no session bus"));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QString, QString, QString, QString> reply = *w;
        if (reply.isError())
            done(false, reply.error().name() + QStringLiteral(": ") + reply.error().message());
        else
            done(true, reply.argumentAt<0>());
    });
}

QVariantList DBusNotificationServer::notifyArguments(const UserNotification &notification, PresentationOptions options)
{
    QVariantMap hints;
    // Kept in the server's list only when asked for; a banner alone is transient.
    hints.insert(QStringLiteral("transient"), (options & presentList) == 0);
    if (options & presentSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("sonvale"));
    const QString appName = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Sonvale")
                                                                          : QCoreApplication::applicationName();
    return {appName,
            uint(0),
            QString(),
            notification.title,
            notification.body,
            QStringList{QStringLiteral("default"), QString()},
            hints,
            int(-1)};
}

void DBusNotificationServer::show(const UserNotification &notification, PresentationOptions options,
                                  std::function<void(std::optional<uint>)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    if (!m_subscribed) {
        m_subscribed = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                   SLOT(actionInvoked(uint, QString)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call.setArguments(notifyArguments(notification, options));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            logger().warning(QStringLiteral("Notification not shown: ") + reply.error().message());
            done(std::nullopt);
        } else {
            done(reply.value());
        }
    });
}

void DBusNotificationServer::actionInvoked(uint id, const QString &action)
{
    if (onActivated)
        onActivated(id, action);
}

// --- The centre ---

DesktopNotifications &DesktopNotifications::current() { return Installed<DesktopNotifications>::get(); }

DesktopNotifications::DesktopNotifications(std::unique_ptr<NotificationServer> server, QObject *parent)
    : QObject(parent), m_server(std::move(server))
{
    QPointer<DesktopNotifications> self(this);
    m_server->onActivated = [self](uint id, const QString &action) {
        if (DesktopNotifications *centre = self.data())
            centre->activated(id, action);
    };
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::requestAuthorization(int options, std::function<void(bool)> done)
{
    QPointer<DesktopNotifications> self(this);
    m_server->probe([self, options, done = std::move(done)](bool available, const QString &reason) {
        DesktopNotifications *centre = self.data();
        if (!centre)
            return;
        centre->m_authorized = available;
        if (available)
            logger().info(QStringLiteral("Notifications allowed (options ") + QString::number(options) + QStringLiteral(") by ") + reason);
        else
            logger().warning(QStringLiteral("Desktop notifications are unavailable: ") + reason);
        if (done)
            done(available);
    });
}

void DesktopNotifications::deliver(const UserNotification &notification)
{
    if (!m_delegate) {
        logger().debug(QStringLiteral("No delegate; notification not presented"));
        return;
    }
    QPointer<DesktopNotifications> self(this);
    m_delegate->willPresent(notification, [self, notification](PresentationOptions options) {
        DesktopNotifications *centre = self.data();
        if (!centre || !(options & (presentBanner | presentList)))
            return;
        centre->m_server->show(notification, options, [self, notification](std::optional<uint> id) {
            if (DesktopNotifications *c = self.data(); c && id)
                c->m_shown.insert(*id, notification);
        });
    });
}

void DesktopNotifications::activated(uint id, const QString &action)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.cend() || !m_delegate)
        return;
    m_delegate->didReceive({*it, action}, [] {});
}

void DesktopNotifications::registerForRemoteNotifications(std::function<void(const QByteArray &)> onToken,
                                                          std::function<void(const QString &)> onFailure)
{
    Q_UNUSED(onToken)
    const QString reason = QStringLiteral("this desktop has no push notification service");
    logger().info(QStringLiteral("Remote notifications not registered: ") + reason);
    QMetaObject::invokeMethod(
        this, [onFailure = std::move(onFailure), reason] { if (onFailure) onFailure(reason); }, Qt::QueuedConnection);
}

} // namespace sv::platform
