#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

namespace sv::platform {
class Timer;
}

namespace sv::platform::crash {

// A failure the application survived, as the crash log keeps it.
struct NonFatalError {
    QString domain;
    qint64 code = 0;
    QString description;
    QString userId;
};

// One entry of the crash log: a log line, or a non-fatal record.
struct CrashLogEntry {
    quint64 sequence = 0;
    qint64 timeMs = 0; // since 1970, UTC
    bool isRecord = false;
    QString text;        // log line
    NonFatalError error; // record
};

// Entries as a stream of length-delimited messages (the on-disk and upload form), and back. Decoding
// stops at the first damaged entry and keeps those before it.
QByteArray encodeCrashLogEntries(const std::deque<CrashLogEntry> &entries);
std::deque<CrashLogEntry> decodeCrashLogEntries(const QByteArray &bytes, bool *complete = nullptr);

struct CrashLogConfig {
    QUrl endpoint;
    QString key; // sent with each upload; never logged
    int maxEntries = 200;
    int uploadDelayMs = 2000;
    QString storePath; // the ring on disk

    // The configuration file among the resources ("crashlog.json"): it names the settings that hold the
    // endpoint and the key, the size of the ring, the upload delay and the store's file name (a plain
    // name in the data folder). Nothing when the file is missing or malformed.
    static std::optional<CrashLogConfig> fromFile(const QString &path);
};

// The crash log client: a bounded ring of log lines and non-fatal records, kept on disk until an
// upload is accepted. A record schedules an upload of everything pending after the upload delay; the
// log lines go along with it. log and record may be called from any thread; the object lives on the
// main thread, where uploads run.
class CrashLog : public QObject {
    Q_OBJECT
public:
    static CrashLog &shared();

    explicit CrashLog(QObject *parent = nullptr);
    ~CrashLog() override;

    // Reads the configuration file; false (and the client stays unconfigured) when it cannot.
    bool configure(const QString &configFile);
    void configure(const CrashLogConfig &config);
    bool isConfigured() const;

    void log(const QString &line);
    void record(const NonFatalError &error);

    // Sends every pending entry at once; true when the intake accepted them (or none were pending).
    QCoro::Task<bool> upload();
    int pendingCount() const;
    std::deque<CrashLogEntry> pending() const;

Q_SIGNALS:
    void uploadFinished(bool accepted);

private:
    void append(CrashLogEntry entry);
    void saveLocked();
    void scheduleUpload();

    mutable std::mutex m_mutex;
    std::optional<CrashLogConfig> m_config;
    std::deque<CrashLogEntry> m_entries;
    quint64 m_nextSequence = 1;
    bool m_overflowWarned = false;

    // Main thread only.
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<Timer> m_uploadTimer;
    bool m_uploading = false;
    bool m_endpointWarned = false;
};

} // namespace sv::platform::crash
