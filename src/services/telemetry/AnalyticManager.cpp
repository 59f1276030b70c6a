#include "services/telemetry/AnalyticManager.h"

#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "platform/Logger.h"
#include "services/ConfigurationService.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace sv {

namespace {

// Fixed values the analytics back end relies on.
const QString kPlatform = QStringLiteral("desktop");
const QString kOs = QStringLiteral("macOS");

struct UserProperty {
    QString key;
    QString value;
    bool personal = false; // shown in the console line only where private data may be shown
};

QString printed(const QList<UserProperty> &properties)
{
    QStringList entries;
    for (const auto &p : properties)
        entries << QStringLiteral("\"%1\": \"%2\"").arg(p.key, p.personal ? platform::Logger::priv(p.value) : p.value);
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

// ---- engines

void ProductAnalyticsEngine::initialize(const QString &projectToken)
{
    if (auto c = client())
        c->initialize(projectToken, kFlushIntervalSeconds);
    m_initialized.store(true, std::memory_order_release);
}

std::shared_ptr<AnalyticsClient> ProductAnalyticsEngine::client() const
{
    QMutexLocker lock(&m_mutex);
    return m_client;
}

void ProductAnalyticsEngine::setClient(std::shared_ptr<AnalyticsClient> client)
{
    QMutexLocker lock(&m_mutex);
    m_client = std::move(client);
}

AnalyticEngines::AnalyticEngines() : product(std::make_shared<ProductAnalyticsEngine>()), list{product} {}

AnalyticEngines &AnalyticEngines::shared()
{
    return platform::installedOrDefault<AnalyticEngines>([] {
        static AnalyticEngines engines;
        return &engines;
    });
}

const AnalyticEngineList &analyticEngines() { return AnalyticEngines::shared().list; }

ProductAnalyticsEngine &productAnalyticsEngine() { return *AnalyticEngines::shared().product; }

// ---- region

std::optional<QString> regionOfLocaleName(const QString &localeName)
{
    // language[_REGION][.codeset][@modifier]
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}_([A-Za-z]{2}|[0-9]{3})(?:[.@].*)?$"));
    const auto match = pattern.match(localeName);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUpper();
}

std::optional<QString> currentRegionCode()
{
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return regionOfLocaleName(name);
    }
    return std::nullopt;
}

// ---- manager

AnalyticManager::AnalyticManager() : m_engines(analyticEngines()) {}

AnalyticManager::AnalyticManager(AnalyticEngineList engines) : m_engines(std::move(engines)) {}

template<typename Fn>
void AnalyticManager::forEachInitialized(Fn &&fn) const
{
    for (const auto &engine : m_engines) {
        if (!engine || !engine->isInitialized())
            continue;
        if (auto client = engine->client())
            fn(*client);
    }
}

void AnalyticManager::track(const AnalyticEvent &event) { AnalyticManager().send(event); }

void AnalyticManager::initializeEngines() const
{
    initializeEngines(platform::BuildSettings::shared().value(settings::build::analyticsToken));
}

void AnalyticManager::initializeEngines(const QString &projectToken) const
{
    for (const auto &engine : m_engines) {
        if (engine)
            engine->initialize(projectToken);
    }
}

void AnalyticManager::send(const AnalyticEvent &event) const
{
    forEachInitialized([&](AnalyticsClient &client) { client.track(event.name(), event.properties()); });
}

void AnalyticManager::identify(const QString &distinctId) const
{
    forEachInitialized([&](AnalyticsClient &client) { client.identify(distinctId); });
}

void AnalyticManager::sendUserProperties(const QString &appVersion, const QString &appBuild,
                                         const ConfigurationService &config, const std::optional<QString> &region) const
{
    const QString unknown = QStringLiteral("Unknown");
    QList<UserProperty> properties = {
        {QStringLiteral("$app_version"), appVersion.isEmpty() ? unknown : appVersion},
        {QStringLiteral("$app_build"), appBuild.isEmpty() ? unknown : appBuild},
        {QStringLiteral("$platform"), kPlatform},
        {QStringLiteral("$os"), kOs},
        {QStringLiteral("$email"), config.userEmail(), true},
        {QStringLiteral("$name"), config.userName(), true},
    };
    if (region)
        properties.append({QStringLiteral("zone_name"), *region});
    if (!config.userId().isEmpty())
        properties.append({QStringLiteral("user_id"), config.userId()});

    platform::console(QStringLiteral("User properties: ") + printed(properties));

    AnalyticProperties values;
    for (const auto &p : std::as_const(properties))
        values.insert(p.key, p.value);
    forEachInitialized([&](AnalyticsClient &client) { client.registerSuperProperties(values); });
    forEachInitialized([&](AnalyticsClient &client) { client.setProfileProperties(values); });
}

void AnalyticManager::sendUserProperties(const QString &appVersion, const QString &appBuild) const
{
    sendUserProperties(appVersion, appBuild, ConfigurationService::shared());
}

void AnalyticManager::reset() const
{
    forEachInitialized([](AnalyticsClient &client) { client.reset(); });
}

void AnalyticManager::flush() const
{
    forEachInitialized([](AnalyticsClient &client) { client.flush(); });
}

} // namespace sv
