#pragma once

#include <QString>

namespace sv {

// Starting the application at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/io.sonvale.AutoLauncher.desktop. The entry is written whole and private,
// never through a link planted at its name.
class LaunchAtLoginServiceManager {
public:
    static inline const QString kHelperBundleID = QStringLiteral("io.sonvale.AutoLauncher");

    // `autostartDirectory` empty: the user's; `executable` empty: this program's.
    explicit LaunchAtLoginServiceManager(QString autostartDirectory = {}, QString executable = {});

    // The root's manager (see platform/Installed.h for code that runs without a root).
    static LaunchAtLoginServiceManager &shared();

    QString entryPath() const;
    // Writes or removes the entry; false with the reason in `error` when that fails.
    bool setEnabled(bool enabled, QString *error = nullptr) const;
    // True when the entry is there and not switched off.
    bool isEnabled() const;

    // The entry's text for `executable`.
    static QByteArray entryText(const QString &executable);
    // `argument` quoted for an Exec line.
    static QString quoteExecArgument(const QString &argument);

private:
    QString m_directory;
    QString m_executable;
};

} // namespace sv
