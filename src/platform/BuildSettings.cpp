#include "platform/BuildSettings.h"

#include "platform/Installed.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace sv::platform {

namespace {

// Defaults point at the loopback stand-in services; a deployment sets the real addresses in its
// sonvale.conf. Keys and tokens default to empty.
struct Default {
    const char *key;
    const char *value;
};

constexpr Default kDefaults[] = {
    {"backend/baseUrl", "http://127.0.0.1:8787"},
    {"backend/timeoutMs", "60000"},             // idle time of a transfer
    {"backend/requestDeadlineMs", "120000"},    // the whole of a backend call
    {"backend/downloadDeadlineMs", "600000"},   // the whole of a download
    {"backend/maxAnswerBytes", "4194304"},      // a backend call's answer
    {"downloads/maxTrackBytes", "104857600"},
    {"downloads/maxLayerAudioBytes", "52428800"},
    {"downloads/maxImageBytes", "10485760"},
    {"audio/output", "sdl"}, // "sdl", "null" or "wav:<path>"; "sdl" falls back to "null" without a device
    {"web/siteUrl", "http://127.0.0.1:8787/"},
    {"web/helpUrl", "http://127.0.0.1:8787/help"},
    {"web/privacyUrl", "http://127.0.0.1:8787/privacy.html"},
    {"web/termsUrl", "http://127.0.0.1:8787/terms.html"},
    {"web/feedbackUrl", "http://127.0.0.1:8787/feedback"},
    {"web/reviewUrl", "http://127.0.0.1:8787/review"},
    {"web/socialUrl", "http://127.0.0.1:8787/links"},
    {"analytics/endpoint", "http://127.0.0.1:8787/analytics/batch"},
    {"analytics/token", ""},
    {"analytics/flushIntervalSec", "60"},
    {"crashlog/endpoint", "http://127.0.0.1:8787/crashlog/upload"},
    {"crashlog/key", ""},
    {"errors/endpoint", "http://127.0.0.1:8787/errors/1"},
    {"errors/key", ""},
    {"crash/errorEventAddress", ""},
    {"crash/logConfigurationFile", "crashlog.json"},
    {"identity/region", "us-east-1"},
    {"identity/userPoolId", "us-east-1_Sonvale00"},
    {"identity/appClientId", "sonvalestandin000000000000"},
    {"identity/identityPoolId", "us-east-1:00000000-0000-4000-8000-000000000000"},
    {"identity/endpoint", "http://127.0.0.1:8787/identity/"},
    {"identity/webDomain", "127.0.0.1:8787"},
    {"identity/redirectUri", "tidewood://auth"},
    {"identity/scopes", "phone email openid profile"},
};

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

void BuildSettings::reload() { holder() = std::make_unique<BuildSettings>(); }

QString BuildSettings::environmentName(const QString &key)
{
    QString name = QStringLiteral("SONVALE_") + key.toUpper();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

BuildSettings::BuildSettings()
{
    for (const auto &d : kDefaults)
        m_values.insert(QString::fromUtf8(d.key), QString::fromUtf8(d.value));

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

    const auto keys = m_values.keys();
    for (const auto &key : keys) {
        const QByteArray env = environmentName(key).toUtf8();
        if (qEnvironmentVariableIsSet(env.constData()))
            m_values.insert(key, qEnvironmentVariable(env.constData()));
    }
}

QString BuildSettings::value(const QString &key) const { return m_values.value(key); }

QUrl BuildSettings::url(const QString &key) const { return QUrl(value(key), QUrl::StrictMode); }

int BuildSettings::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    const int v = value(key).toInt(&ok);
    return ok ? v : fallback;
}

} // namespace sv::platform
