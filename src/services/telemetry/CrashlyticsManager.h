#pragma once

#include "services/telemetry/CrashReportingClients.h"

#include <QMetaObject>
#include <QMutex>
#include <QString>

#include <memory>

namespace sv {

class ConfigurationService;

namespace platform {
class UserDefaults;
}

// The error-event client's start options and the user scope every report carries.
class ErrorEventService {
public:
    static constexpr double kAppHangTimeoutSeconds = 3.0;

    // The client key from the build setting "crash/errorEventAddress", the hang time-out, and the
    // default personal data sent.
    static void configureOptions(ErrorEventOptions &options);
    // The scope's user and its "user_id" tag.
    static void configureScope(ErrorEventScope &scope, const QString &userId);
};

// The one entry point for reports of survived failures. Each report goes to the error-event client
// first, then to the crash-log client as the line "userId: <id>" and the recorded error; both carry
// the signed-in user's id (empty when signed out). Reports may come from any thread; calls without
// a client are dropped.
class CrashlyticsManager {
public:
    static constexpr qint64 kMessageCode = -1001;
    static inline const QString kMessageDomain = QStringLiteral("sonvale");

    // The one instance, on ConfigurationService::shared(); create it on the main thread (the
    // launch sequence does, through startClients).
    static CrashlyticsManager &shared();

    explicit CrashlyticsManager(ConfigurationService &config);
    ~CrashlyticsManager();
    CrashlyticsManager(const CrashlyticsManager &) = delete;
    CrashlyticsManager &operator=(const CrashlyticsManager &) = delete;

    void setClients(std::shared_ptr<CrashLogClient> crashLog, std::shared_ptr<ErrorEventClient> errorEvents);

    // Launch order: configure the crash-log client from its configuration file among the resources
    // (the build setting "crash/logConfigurationFile"), set "NSApplicationCrashOnExceptions" in
    // `defaults`, then start the error-event client with ErrorEventService::configureOptions.
    void startClients(platform::UserDefaults &defaults) const;

    // A failure described by a text: domain "sonvale", code -1001.
    void log(const QString &message) const;
    // A failure that came as an error value: its own domain, code and description.
    void record(const ErrorInfo &error) const;

private:
    QString userId() const;
    void report(const ReportError &error, const QString *message) const;

    mutable QMutex m_mutex;
    std::shared_ptr<CrashLogClient> m_crashLog;
    std::shared_ptr<ErrorEventClient> m_errorEvents;
    // The settings' user id, mirrored on every assignment so reports from other threads read it safely.
    QString m_userId;
    QMetaObject::Connection m_userIdConnection;
};

} // namespace sv
