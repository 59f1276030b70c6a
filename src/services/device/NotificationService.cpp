#include "services/device/NotificationService.h"

#include "platform/Installed.h"

#include "platform/MainThread.h"

#include <QPointer>

namespace sv {

NotificationService &NotificationService::shared() { return platform::Installed<NotificationService>::get(); }

NotificationService::NotificationService(QObject *parent) : QObject(parent) {}

NotificationService::~NotificationService() = default;

QString NotificationService::deviceTokenText(const QByteArray &token)
{
    return QString::fromLatin1(token.toHex());
}

void NotificationService::didRegisterDeviceToken(const QByteArray &token)
{
    const QString text = deviceTokenText(token);
    platform::spawnLater(this, [this, text]() -> QCoro::Task<> {
        QPointer<NotificationService> self(this);
        std::optional<bool> success;
        if (m_upload)
            success = co_await m_upload(text);
        else
            m_logger.warning(QStringLiteral("No push token upload is attached"));
        NotificationService *service = self.data();
        const bool updated = success.value_or(false);
        platform::console(QStringLiteral("👻 Push token updated: ") + (updated ? QStringLiteral("true") : QStringLiteral("false")));
        if (service)
            Q_EMIT service->pushTokenUpdated(updated);
    });
}

void NotificationService::willPresent(const platform::UserNotification &notification,
                                      std::function<void(platform::PresentationOptions)> completion)
{
    platform::console(QStringLiteral("Notification received while running: ") + notification.description());
    completion(kForegroundPresentation);
}

void NotificationService::didReceive(const platform::NotificationResponse &, std::function<void()> completion)
{
    completion();
}

void NotificationService::setUpAtLaunch(platform::DesktopNotifications &centre)
{
    centre.setDelegate(this);
    centre.requestAuthorization(kAuthorizationOptions, [](bool) {});
    centre.registerForRemoteNotifications([this](const QByteArray &token) { didRegisterDeviceToken(token); },
                                          [this](const QString &error) {
                                              m_logger.info(QStringLiteral("No remote notifications: ") + error);
                                          });
}

PushNotificationService &PushNotificationService::shared() { return platform::Installed<PushNotificationService>::get(); }

} // namespace sv
