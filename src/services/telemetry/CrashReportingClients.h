#pragma once

#include <QMap>
#include <QString>

namespace sv {

// A failure that came as an error value: its domain, code and readable description.
struct ErrorInfo {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
};

// The error both crash-reporting clients receive: domain, code, and the two user-info entries, the
// description and the reporting user's id ("userId"; empty when nobody is signed in).
struct ReportError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    QString userId;

    friend bool operator==(const ReportError &, const ReportError &) = default;
};

// What the crash-log client needs: configuration at launch, log lines and non-fatal records.
// Called from any thread.
class CrashLogClient {
public:
    virtual ~CrashLogClient() = default;

    // Configures the client from its service configuration file (empty: the client's defaults).
    virtual void configure(const QString &configurationFile) = 0;
    virtual void log(const QString &line) = 0;
    virtual void record(const ReportError &error) = 0;
};

// The error-event client's start options.
struct ErrorEventOptions {
    // The client key: an https address whose user part is the public key, then the ingest host and
    // the numeric project id.
    QString address;
    double appHangTimeoutSeconds = 0;
    bool sendDefaultPersonalData = false;
};

// The scope an event is captured with: the user and the tags.
struct ErrorEventScope {
    QString userId;
    QMap<QString, QString> tags;

    void setUser(const QString &id) { userId = id; }
    void setTag(const QString &key, const QString &value) { tags.insert(key, value); }
};

// What the error-event client needs: start with options, capture messages and errors with a scope.
// Called from any thread.
class ErrorEventClient {
public:
    virtual ~ErrorEventClient() = default;

    virtual void start(const ErrorEventOptions &options) = 0;
    virtual void captureMessage(const QString &message, const ErrorEventScope &scope) = 0;
    virtual void captureError(const ReportError &error, const ErrorEventScope &scope) = 0;
};

} // namespace sv
