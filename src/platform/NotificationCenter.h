#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace sv::platform {

// The application's notification centre. A post from the main thread reaches the observers at once; a
// post from any other thread is delivered on the main thread. Notifications carry no object.
class NotificationCenter final : public QObject {
    Q_OBJECT
public:
    // The root's centre (see platform/Installed.h for code that runs without a root).
    static NotificationCenter &defaultCenter();
    NotificationCenter();

    void post(const QString &name, const QVariantMap &userInfo = {});

    // Calls `handler` for each notification named `name` while `context` lives.
    QMetaObject::Connection observe(const QString &name, const QObject *context,
                                    std::function<void(const QVariantMap &)> handler);

Q_SIGNALS:
    void posted(const QString &name, const QVariantMap &userInfo);
};

} // namespace sv::platform
