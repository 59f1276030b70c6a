#pragma once

#include "platform/Logger.h"
#include "platform/desktop/DesktopNotifications.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace sv {

// Sends the push token (hexadecimal text) to the backend's settings update ("mac_push_token") and
// returns the confirmation's success flag: none when the flag is missing or no confirmation came.
using PushTokenUpload = std::function<QCoro::Task<std::optional<bool>>(const QString &token)>;

// The user-notification centre's delegate: presents notifications that arrive while the application
// runs and hands a device token to the backend. The token is never logged.
class NotificationService final : public QObject, public platform::NotificationCenterDelegate {
    Q_OBJECT
public:
    // Presentation of a notification arriving while the application runs: banner, list, sound, badge.
    static constexpr platform::PresentationOptions kForegroundPresentation =
        platform::presentBanner | platform::presentList | platform::presentSound | platform::presentBadge;
    // What the launch asks to be allowed: alert, sound and badge.
    static constexpr int kAuthorizationOptions =
        platform::authorizationAlert | platform::authorizationSound | platform::authorizationBadge;

    static NotificationService &shared();

    explicit NotificationService(QObject *parent = nullptr);
    ~NotificationService() override;

    // How a token reaches the backend (the repository's push-token update).
    void setPushTokenUpload(PushTokenUpload upload) { m_upload = std::move(upload); }

    // Every byte as two lower-case hexadecimal digits, in order, with no separator.
    static QString deviceTokenText(const QByteArray &token);

    // A registration succeeded: the token goes to the backend in a task of its own; the outcome is the
    // console line "👻 Push token updated: true|false".
    void didRegisterDeviceToken(const QByteArray &token);

    void willPresent(const platform::UserNotification &notification,
                     std::function<void(platform::PresentationOptions)> completion) override;
    void didReceive(const platform::NotificationResponse &response, std::function<void()> completion) override;

    // Launch: becomes the centre's delegate, asks for alert, sound and badge, and registers for remote
    // notifications (which the desktop refuses: there is no push service).
    void setUpAtLaunch(platform::DesktopNotifications &centre);

Q_SIGNALS:
    void pushTokenUpdated(bool success);

private:
    platform::Logger m_logger{"NotificationService", "Notifications"};
    PushTokenUpload m_upload;
};

// Passive holder of push state; nothing in the application reads or changes it.
class PushNotificationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant fcmToken READ fcmToken NOTIFY fcmTokenChanged)
public:
    static PushNotificationService &shared();
    PushNotificationService() = default;

    QVariant fcmToken() const { return m_fcmToken ? QVariant(*m_fcmToken) : QVariant(); }

Q_SIGNALS:
    void fcmTokenChanged();

private:
    platform::Logger m_logger{"PushNotificationService", "Notifications"};
    std::optional<QString> m_fcmToken;
};

} // namespace sv
