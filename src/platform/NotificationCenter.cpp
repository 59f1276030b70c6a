#include "platform/NotificationCenter.h"

#include "platform/Installed.h"

#include <QCoreApplication>
#include <QThread>

namespace sv::platform {

NotificationCenter::NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    return installedOrDefault<NotificationCenter>([] {
        static auto *center = [] {
            auto *c = new NotificationCenter; // lives for the whole run
            if (auto *app = QCoreApplication::instance())
                c->moveToThread(app->thread());
            return c;
        }();
        return center;
    });
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT posted(name, userInfo);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, name, userInfo] { Q_EMIT posted(name, userInfo); }, Qt::QueuedConnection);
}

QMetaObject::Connection NotificationCenter::observe(const QString &name, const QObject *context,
                                                    std::function<void(const QVariantMap &)> handler)
{
    return connect(this, &NotificationCenter::posted, context,
                   [name, handler = std::move(handler)](const QString &posted, const QVariantMap &info) {
                       if (posted == name)
                           handler(info);
                   });
}

} // namespace sv::platform
