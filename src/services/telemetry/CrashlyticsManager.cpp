#include "services/telemetry/CrashlyticsManager.h"

#include "platform/Installed.h"

#include "platform/BuildSettings.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"

#include <utility>

namespace sv {

// ---- error-event options and scope

void ErrorEventService::configureOptions(ErrorEventOptions &options)
{
    options.address = platform::BuildSettings::shared().value(settings::build::crashErrorEventAddress);
    options.appHangTimeoutSeconds = kAppHangTimeoutSeconds;
    options.sendDefaultPersonalData = true;
}

void ErrorEventService::configureScope(ErrorEventScope &scope, const QString &userId)
{
    scope.setUser(userId);
    scope.setTag(QStringLiteral("user_id"), userId);
}

// ---- manager

CrashlyticsManager &CrashlyticsManager::shared() { return platform::Installed<CrashlyticsManager>::get(); }

CrashlyticsManager::CrashlyticsManager(ConfigurationService &config) : m_userId(config.userId())
{
    // The settings store assigns on the main thread and announces after the value is in place.
    m_userIdConnection = QObject::connect(&config, &ConfigurationService::userIdChanged, [this, &config] {
        const QString id = config.userId();
        QMutexLocker lock(&m_mutex);
        m_userId = id;
    });
}

CrashlyticsManager::~CrashlyticsManager() { QObject::disconnect(m_userIdConnection); }

void CrashlyticsManager::setClients(std::shared_ptr<CrashLogClient> crashLog, std::shared_ptr<ErrorEventClient> errorEvents)
{
    QMutexLocker lock(&m_mutex);
    m_crashLog = std::move(crashLog);
    m_errorEvents = std::move(errorEvents);
}

void CrashlyticsManager::startClients(platform::UserDefaults &defaults) const
{
    std::shared_ptr<CrashLogClient> crashLog;
    std::shared_ptr<ErrorEventClient> errorEvents;
    {
        QMutexLocker lock(&m_mutex);
        crashLog = m_crashLog;
        errorEvents = m_errorEvents;
    }
    if (crashLog) {
        const QString name = platform::BuildSettings::shared().value(settings::build::crashLogConfigurationFile);
        crashLog->configure(name.isEmpty() ? QString() : platform::Paths::resourceFile(name));
    }
    defaults.setValue(settings::user::crashOnExceptions, true);
    if (errorEvents) {
        ErrorEventOptions options;
        ErrorEventService::configureOptions(options);
        errorEvents->start(options);
    }
}

QString CrashlyticsManager::userId() const
{
    QMutexLocker lock(&m_mutex);
    return m_userId;
}

void CrashlyticsManager::log(const QString &message) const
{
    report(ReportError{kMessageDomain, kMessageCode, message, userId()}, &message);
}

void CrashlyticsManager::record(const ErrorInfo &error) const
{
    // An error without a description reads as the platform's generic one.
    const QString description = !error.localizedDescription.isEmpty()
        ? error.localizedDescription
        : QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(error.domain).arg(error.code);
    report(ReportError{error.domain, error.code, description, userId()}, nullptr);
}

void CrashlyticsManager::report(const ReportError &error, const QString *message) const
{
    std::shared_ptr<CrashLogClient> crashLog;
    std::shared_ptr<ErrorEventClient> errorEvents;
    {
        QMutexLocker lock(&m_mutex);
        crashLog = m_crashLog;
        errorEvents = m_errorEvents;
    }

    if (errorEvents) {
        ErrorEventScope scope;
        ErrorEventService::configureScope(scope, error.userId);
        if (message)
            errorEvents->captureMessage(*message, scope);
        else
            errorEvents->captureError(error, scope);
    }
    if (crashLog) {
        crashLog->log(QStringLiteral("userId: ") + error.userId);
        crashLog->record(error);
    }
}

} // namespace sv
