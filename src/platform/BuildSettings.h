#pragma once

#include "platform/SettingKeys.h"

#include <QHash>
#include <QString>
#include <QUrl>

namespace sv::platform {

// The build's settings: backend and service addresses, identity configuration, telemetry keys, help
// and web addresses. Compiled-in defaults (never a secret), then the file named by SONVALE_CONFIG or
// "sonvale.conf" in the data folder, then environment variables SONVALE_<GROUP>_<NAME> (upper case),
// for example SONVALE_BACKEND_BASEURL for "backend/baseUrl".
class BuildSettings {
public:
    // The root's settings (see platform/Installed.h for code that runs without a root).
    static const BuildSettings &shared();
    // Reloads the process default (tests change the environment, then reload).
    static void reload();

    BuildSettings();

    // The typed reads of the declared keys (platform/SettingKeys.h); a number that does not parse reads
    // as the key's default.
    QString value(const settings::BuildKey<QString> &key) const;
    QUrl value(const settings::BuildKey<QUrl> &key) const;
    qint64 value(const settings::BuildKey<qint64> &key) const;

    // By name, for names that come from elsewhere (a configuration file naming a setting).
    QString value(const QString &key) const;
    QUrl url(const QString &key) const;
    int intValue(const QString &key, int fallback = 0) const;
    bool contains(const QString &key) const { return m_values.contains(key); }
    QString sourceFile() const { return m_file; }

    static QString environmentName(const QString &key);

private:
    QHash<QString, QString> m_values;
    QString m_file;
};

} // namespace sv::platform
