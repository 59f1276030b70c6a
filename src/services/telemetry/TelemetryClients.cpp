#include "services/telemetry/TelemetryClients.h"

#include "platform/Paths.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/crash/CrashLog.h"
#include "platform/crash/ErrorEvents.h"
#include "services/telemetry/AnalyticManager.h"
#include "services/telemetry/AnalyticsClient.h"
#include "services/telemetry/CrashReportingClients.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QJsonObject>

#include <memory>

namespace sv {

namespace {

namespace analytics = platform::analytics;
namespace crash = platform::crash;

class ProductAnalyticsClient final : public AnalyticsClient {
public:
    explicit ProductAnalyticsClient(analytics::AnalyticsClient &client) : m_client(client) {}
    void initialize(const QString &projectToken, int flushIntervalSeconds) override
    {
        client().initialize(projectToken, flushIntervalSeconds);
    }
    void track(const QString &name, const std::optional<AnalyticProperties> &properties) override
    {
        client().track(name, properties ? std::optional<QJsonObject>(QJsonObject::fromVariantMap(*properties)) : std::nullopt);
    }
    void identify(const QString &distinctId) override { client().identify(distinctId); }
    void registerSuperProperties(const AnalyticProperties &properties) override
    {
        client().registerSuperProperties(QJsonObject::fromVariantMap(properties));
    }
    void setProfileProperties(const AnalyticProperties &properties) override
    {
        client().peopleSet(QJsonObject::fromVariantMap(properties));
    }
    void reset() override { client().reset(); }
    void flush() override { client().flush(); }

private:
    analytics::AnalyticsClient &client() const { return m_client; }
    analytics::AnalyticsClient &m_client;
};

class CrashLogAdapter final : public CrashLogClient {
public:
    explicit CrashLogAdapter(crash::CrashLog &client) : m_client(client) {}
    void configure(const QString &configurationFile) override
    {
        client().configure(configurationFile.isEmpty() ? platform::Paths::resourceFile(QStringLiteral("crashlog.json"))
                                                       : configurationFile);
    }
    void log(const QString &line) override { client().log(line); }
    void record(const ReportError &error) override
    {
        client().record(crash::NonFatalError{error.domain, error.code, error.localizedDescription, error.userId});
    }

private:
    crash::CrashLog &client() const { return m_client; }
    crash::CrashLog &m_client;
};

class ErrorEventAdapter final : public ErrorEventClient {
public:
    explicit ErrorEventAdapter(crash::ErrorEventClient &client) : m_client(client) {}
    void start(const ErrorEventOptions &options) override
    {
        // The address and key come from the error-event settings unless the launch names an address.
        crash::ErrorEventOptions started = crash::ErrorEventOptions::fromSettings();
        if (!options.address.isEmpty())
            started.dsn = options.address;
        started.appHangTimeoutInterval = options.appHangTimeoutSeconds;
        started.sendDefaultPii = options.sendDefaultPersonalData;
        client().start(started);
    }
    void captureMessage(const QString &message, const ErrorEventScope &scope) override
    {
        client().captureMessage(message, [&scope](crash::Scope &s) { apply(scope, s); });
    }
    void captureError(const ReportError &error, const ErrorEventScope &scope) override
    {
        client().captureError(crash::ErrorValue{error.domain, error.code, error.localizedDescription},
                              [&scope](crash::Scope &s) { apply(scope, s); });
    }

private:
    crash::ErrorEventClient &client() const { return m_client; }
    crash::ErrorEventClient &m_client;
    static void apply(const ErrorEventScope &from, crash::Scope &to)
    {
        to.setUser(crash::ErrorEventUser{from.userId});
        for (auto it = from.tags.cbegin(); it != from.tags.cend(); ++it)
            to.setTag(it.key(), it.value());
    }
};

} // namespace

void attachTelemetryClients(platform::analytics::AnalyticsClient &analyticsClient, platform::crash::CrashLog &crashLog,
                            platform::crash::ErrorEventClient &errorEvents, CrashlyticsManager &crashReporting)
{
    productAnalyticsEngine().setClient(std::make_shared<ProductAnalyticsClient>(analyticsClient));
    crashReporting.setClients(std::make_shared<CrashLogAdapter>(crashLog), std::make_shared<ErrorEventAdapter>(errorEvents));
}

} // namespace sv
