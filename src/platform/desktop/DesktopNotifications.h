#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace sv::platform {

// A user notification: what the listener sees and what travels with it.
struct UserNotification {
    QString identifier;
    QString title;
    QString body;
    QVariantMap userInfo;

    // "<identifier>: <title> / <body>", as the developer console prints it.
    QString description() const;
};

// The listener's reaction to a shown notification ("default" for a click on the notification itself).
struct NotificationResponse {
    UserNotification notification;
    QString actionIdentifier;
};

// What the application asks to be allowed (may be combined).
enum AuthorizationOption : int { authorizationBadge = 1, authorizationSound = 2, authorizationAlert = 4 };

// How a notification that arrives while the application runs is presented (may be combined).
enum PresentationOption : int { presentBadge = 1, presentSound = 2, presentList = 8, presentBanner = 16 };
using PresentationOptions = int;

// Decides how notifications are presented and hears the listener's responses. Held weakly by the
// centre: clear it with setDelegate(nullptr) before destroying it.
class NotificationCenterDelegate {
public:
    virtual ~NotificationCenterDelegate() = default;
    virtual void willPresent(const UserNotification &notification, std::function<void(PresentationOptions)> completion) = 0;
    virtual void didReceive(const NotificationResponse &response, std::function<void()> completion) = 0;
};

// The desktop's notification server.
class NotificationServer {
public:
    virtual ~NotificationServer() = default;
    // Whether a server answers; `reason` tells why not.
    virtual void probe(std::function<void(bool available, const QString &reason)> done) = 0;
    // Shows a notification; `done` gets the server's id, or none when it was not shown.
    virtual void show(const UserNotification &notification, PresentationOptions options,
                      std::function<void(std::optional<uint> id)> done) = 0;
    // Called with the server's id and the action when the listener activates a shown notification.
    std::function<void(uint id, const QString &action)> onActivated;
};

// org.freedesktop.Notifications on the session bus.
class DBusNotificationServer final : public QObject, public NotificationServer {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    DBusNotificationServer();
    ~DBusNotificationServer() override;

    void probe(std::function<void(bool, const QString &)> done) override;
    void show(const UserNotification &notification, PresentationOptions options,
              std::function<void(std::optional<uint>)> done) override;

    // The Notify arguments for a notification presented with `options`, in call order.
    static QVariantList notifyArguments(const UserNotification &notification, PresentationOptions options);

private Q_SLOTS:
    void actionInvoked(uint id, const QString &action);

private:
    bool m_subscribed = false;
};

// The user-notification centre of the desktop: authorisation, presentation through the delegate, and
// remote-notification registration, which Linux cannot offer (there is no system push service).
class DesktopNotifications final : public QObject {
    Q_OBJECT
public:
    // The process-wide centre on the session bus.
    static DesktopNotifications &current();

    explicit DesktopNotifications(std::unique_ptr<NotificationServer> server, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    void setDelegate(NotificationCenterDelegate *delegate) { m_delegate = delegate; }
    NotificationCenterDelegate *delegate() const { return m_delegate; }

    // Granted when a notification server answers; no server (or no session bus) is logged and refused.
    void requestAuthorization(int options, std::function<void(bool granted)> done);
    bool isAuthorized() const { return m_authorized; }

    // A notification arriving while the application runs: the delegate chooses the presentation, and a
    // banner or list entry goes to the server. Without a delegate nothing is shown.
    void deliver(const UserNotification &notification);

    // Always fails here (on a later turn of the loop); `onToken` is never called.
    void registerForRemoteNotifications(std::function<void(const QByteArray &token)> onToken,
                                        std::function<void(const QString &error)> onFailure);

private:
    void activated(uint id, const QString &action);

    std::unique_ptr<NotificationServer> m_server;
    NotificationCenterDelegate *m_delegate = nullptr;
    bool m_authorized = false;
    QHash<uint, UserNotification> m_shown;
};

} // namespace sv::platform
