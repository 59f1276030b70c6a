/*
 * Builds one table of setting texts in layers, each overwriting the one before: compiled-in
 * defaults, the INI file, the environment. All of it happens in the constructor, and the reads
 * only look up and convert stored text. A changed file or variable therefore shows only in an
 * object built afterwards.
 */
#include "platform/BuildSettings.h"

#include "platform/Installed.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace sv::platform {

namespace {

std::unique_ptr<BuildSettings> &holder()
{
    static std::unique_ptr<BuildSettings> settings;
    return settings;
}

} // namespace

const BuildSettings &BuildSettings::shared()
{
    return installedOrDefault<BuildSettings>([] {
        auto &settings = holder();
        if (!settings)
            settings = std::make_unique<BuildSettings>();
        return settings.get();
    });
}

// Destroys the previous default, so a reference taken from it through shared() must not be used
// after this call.
void BuildSettings::reload() { holder() = std::make_unique<BuildSettings>(); }

QString BuildSettings::environmentName(const QString &key)
{
    QString name = QStringLiteral("SONVALE_") + key.toUpper();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

BuildSettings::BuildSettings()
{
    settings::build::forEach([this](const auto &key) { m_values.insert(key.key(), QString::fromUtf8(key.defaultText)); });

    QString file = qEnvironmentVariable("SONVALE_CONFIG");
    if (file.isEmpty())
        file = Paths::resourceDir() + QStringLiteral("/sonvale.conf");
    if (QFileInfo(file).isFile()) {
        m_file = file;
        QSettings conf(file, QSettings::IniFormat);
        const auto keys = conf.allKeys();
        for (const auto &key : keys)
            m_values.insert(key, conf.value(key).toString());
    }

    // Only names known from the defaults or the file are looked up in the environment. keys()
    // returns a copy, so inserting inside the loop is harmless to the iteration.
    const auto keys = m_values.keys();
    for (const auto &key : keys) {
        const QByteArray env = environmentName(key).toUtf8();
        // A variable set to empty text still counts as set and overrides the earlier layers.
        if (qEnvironmentVariableIsSet(env.constData()))
            m_values.insert(key, qEnvironmentVariable(env.constData()));
    }
}

QString BuildSettings::value(const QString &key) const { return m_values.value(key); }

QUrl BuildSettings::url(const QString &key) const { return QUrl(value(key), QUrl::StrictMode); }

QString BuildSettings::value(const settings::BuildKey<QString> &key) const { return value(key.key()); }

QUrl BuildSettings::value(const settings::BuildKey<QUrl> &key) const { return url(key.key()); }

qint64 BuildSettings::value(const settings::BuildKey<qint64> &key) const
{
    // The whole text must be a number in range: "12x" or empty text gives the default.
    bool ok = false;
    const qint64 v = value(key.key()).toLongLong(&ok);
    return ok ? v : key.defaultValue();
}

int BuildSettings::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace sv::platform
