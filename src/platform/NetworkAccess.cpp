#include "platform/NetworkAccess.h"

#include "platform/Installed.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include <memory>

namespace sv::platform {

QNetworkAccessManager &networkAccess()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (QNetworkAccessManager *installed = Installed<QNetworkAccessManager>::find())
            return *installed;
        if (!processDefaultsAllowed())
            qFatal("The network access was read before the application built it");
        static QPointer<QNetworkAccessManager> main;
        if (!main)
            main = new QNetworkAccessManager(app);
        return *main;
    }
    thread_local std::unique_ptr<QNetworkAccessManager> own;
    if (!own)
        own = std::make_unique<QNetworkAccessManager>();
    return *own;
}

} // namespace sv::platform
