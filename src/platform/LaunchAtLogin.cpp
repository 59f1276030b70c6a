/*
 * Switches starting at login by keeping or deleting one desktop entry in the autostart folder. The
 * file is the only record: setEnabled writes or removes it and isEnabled reads it back, both at
 * the place entryPath gives. An entry changed by hand therefore shows at the next isEnabled.
 */
#include "platform/LaunchAtLogin.h"

#include "platform/FileSafety.h"
#include "platform/Installed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sv {

LaunchAtLoginServiceManager::LaunchAtLoginServiceManager(QString autostartDirectory, QString executable)
    : m_directory(std::move(autostartDirectory)), m_executable(std::move(executable))
{
}

LaunchAtLoginServiceManager &LaunchAtLoginServiceManager::shared()
{
    return platform::installedOrDefault<LaunchAtLoginServiceManager>([] {
        static LaunchAtLoginServiceManager manager;
        return &manager;
    });
}

QString LaunchAtLoginServiceManager::entryPath() const
{
    const QString directory = m_directory.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                        QStringLiteral("/autostart")
                                  : m_directory;
    return directory + QLatin1Char('/') + kHelperBundleID + QStringLiteral(".desktop");
}

QString LaunchAtLoginServiceManager::quoteExecArgument(const QString &argument)
{
    // Inside double quotes, the Exec key reserves '"', '`', '$' and '\'; each is escaped with a
    // backslash, and the key's own escaping doubles every backslash once more.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // This has to come after the loop and before the newline step. A dollar sign becomes \$ in the
    // loop and \\$ here; a single backslash ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A lone percent sign would start a field code in the Exec key.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A raw newline would end the Exec line early. The backslash added here belongs to the key's
    // own escaping and must not be doubled.
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray LaunchAtLoginServiceManager::entryText(const QString &executable)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Sonvale\n"
                                  "Icon=io.sonvale.Sonvale\n");
    text += QStringLiteral("Exec=") + quoteExecArgument(executable) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool LaunchAtLoginServiceManager::setEnabled(bool enabled, QString *error) const
{
    const QString path = entryPath();
    if (!enabled) {
        const QByteArray native = QFile::encodeName(path);
        // An entry that is already gone counts as switched off, so disabling twice succeeds.
        if (::unlink(native.constData()) != 0 && errno != ENOENT) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("The autostart folder cannot be created");
        return false;
    }
    // Without a given executable, the entry starts the program that is running now.
    const QString executable = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    // The whole entry is replaced, so a line such as Hidden=true added by hand does not survive
    // enabling.
    return platform::writeFileAtomically(path, entryText(executable), error);
}

bool LaunchAtLoginServiceManager::isEnabled() const
{
    // A file that is missing, a link or larger than 65536 bytes reads as switched off.
    const auto text = platform::readRegularFile(entryPath(), 64 * 1024);
    if (!text)
        return false;
    for (const QByteArray &line : text->split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Either line switches off an entry that still exists; a readable entry with neither
        // counts as enabled.
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

} // namespace sv
