#include "platform/Paths.h"

#include "platform/FileSafety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace sv::platform {

QString Paths::resourceDir()
{
    const QString fromEnv = qEnvironmentVariable("SONVALE_RESOURCES");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/sonvale"));
}

bool Paths::isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString Paths::resourceFile(const QString &name)
{
    if (!isPlainName(name))
        return {};
    const QString path = resourceDir() + QLatin1Char('/') + name;
    return QFileInfo(path).isFile() ? path : QString();
}

QString Paths::mediaCacheDir()
{
    QString base = qEnvironmentVariable("SONVALE_CACHE_DIR");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sonvale");
    const QString dir = base + QStringLiteral("/media");
    makePrivateDir(base);
    makePrivateDir(dir);
    return dir;
}

QString Paths::dataDir()
{
    QString dir = qEnvironmentVariable("SONVALE_DATA_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sonvale");
    makePrivateDir(dir);
    return dir;
}

} // namespace sv::platform
