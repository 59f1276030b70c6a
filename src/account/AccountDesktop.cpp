#include "account/AccountDesktop.h"

#include "platform/LaunchAtLogin.h"
#include "platform/NetworkPolicy.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <vector>

namespace sv {

bool AccountDesktop::isLaunchAtLoginEnabled() const { return m_autostart.isEnabled(); }

std::optional<QString> AccountDesktop::setLaunchAtLogin(bool enabled)
{
    QString error;
    if (m_autostart.setEnabled(enabled, &error))
        return std::nullopt;
    return error.isEmpty() ? QStringLiteral("The autostart entry could not be changed") : error;
}

void AccountDesktop::setHiddenFromTaskbar(bool hidden)
{
    if (m_taskbar)
        m_taskbar(hidden);
}

bool AccountDesktop::isOpenable(const QUrl &url)
{
    return url.isValid() && !url.isRelative() && platform::isPermittedRemoteAddress(url);
}

bool AccountDesktop::openUrl(const QUrl &url)
{
    if (!isOpenable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

namespace {

// The settings programs of the common desktops, each with its region and language page.
struct SettingsProgram {
    const char *name;
    QStringList arguments;
};

const std::vector<SettingsProgram> &settingsPrograms()
{
    static const std::vector<SettingsProgram> programs{
        {"gnome-control-center", {QStringLiteral("region")}},
        {"systemsettings", {QStringLiteral("kcm_regionandlang")}},
        {"xfce4-settings-manager", {}},
    };
    return programs;
}

} // namespace

bool AccountDesktop::hasLanguageSettings() const
{
    for (const SettingsProgram &program : settingsPrograms())
        if (!QStandardPaths::findExecutable(QString::fromLatin1(program.name)).isEmpty())
            return true;
    return false;
}

bool AccountDesktop::openLanguageSettings()
{
    for (const SettingsProgram &program : settingsPrograms()) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program.name));
        if (!path.isEmpty() && QProcess::startDetached(path, program.arguments))
            return true;
    }
    return false;
}

} // namespace sv
