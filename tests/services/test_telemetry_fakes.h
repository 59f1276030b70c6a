/*
 * Fakes that stand where the analytics and crash clients would be and keep each call as an entry
 * with the method's name and its arguments. The analytics fake owns its list, while the two crash
 * fakes share a CrashJournal passed by reference. Writers append under a mutex and readers get a
 * copy, so tests may send from several threads and inspect the result afterwards.
 */
#pragma once

#include "services/telemetry/AnalyticsClient.h"
#include "services/telemetry/CrashReportingClients.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace sv::test {

// Records every call of the analytics front, in order; safe from any thread.
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    struct Call {
        QString op; // initialize, track, identify, registerSuperProperties, setProfileProperties, reset, flush
        QString text; // token, event name or distinct id
        std::optional<AnalyticProperties> properties;
        // Stays 0 for every operation except initialize, the one call that passes an interval.
        int flushIntervalSeconds = 0;
    };

    void initialize(const QString &projectToken, int flushIntervalSeconds) override
    {
        add({QStringLiteral("initialize"), projectToken, std::nullopt, flushIntervalSeconds});
    }
    void track(const QString &name, const std::optional<AnalyticProperties> &properties) override
    {
        add({QStringLiteral("track"), name, properties});
    }
    void identify(const QString &distinctId) override { add({QStringLiteral("identify"), distinctId, std::nullopt}); }
    void registerSuperProperties(const AnalyticProperties &properties) override
    {
        add({QStringLiteral("registerSuperProperties"), {}, properties});
    }
    void setProfileProperties(const AnalyticProperties &properties) override
    {
        add({QStringLiteral("setProfileProperties"), {}, properties});
    }
    void reset() override { add({QStringLiteral("reset"), {}, std::nullopt}); }
    void flush() override { add({QStringLiteral("flush"), {}, std::nullopt}); }

    QList<Call> calls() const
    {
        // The copy is made under the lock, so the caller can walk through it while other threads
        // go on adding calls.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QList<Call> tracked() const
    {
        QList<Call> result;
        // Works on the copy from calls() and takes no lock itself; locking here as well would
        // deadlock, since a QMutex is not recursive.
        for (const auto &call : calls())
            if (call.op == QLatin1String("track"))
                result.append(call);
        return result;
    }
    QStringList ops() const
    {
        QStringList result;
        for (const auto &call : calls())
            result.append(call.op);
        return result;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
    }

private:
    // Every override ends here, so this is the single place where entries are added and the lock
    // for writing is taken.
    void add(Call call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(std::move(call));
    }

    // Mutable because the const readers have to lock it too.
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// One call that reached a crash-reporting client.
struct CrashCall {
    QString op; // configure, log, record (crash log); start, captureMessage, captureError (error events)
    QString text; // configuration file, log line or captured message
    // This field and the two below keep their default values in calls that do not carry them.
    ReportError error;
    ErrorEventScope scope;
    ErrorEventOptions options;
};

// Both crash clients write into one journal, so the order across them shows.
class CrashJournal {
public:
    void add(CrashCall call)
    {
        QMutexLocker lock(&m_mutex);
        // The order of entries is the order in which callers obtain the lock, across both clients.
        m_calls.append(std::move(call));
    }
    QList<CrashCall> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QStringList ops() const
    {
        QStringList result;
        // Reads through calls() for the same reason as in the analytics fake: the lock must not be
        // taken twice.
        for (const auto &call : calls())
            result.append(call.op);
        return result;
    }

private:
    mutable QMutex m_mutex;
    QList<CrashCall> m_calls;
};

class RecordingCrashLogClient final : public CrashLogClient {
public:
    // Keeps a reference and not a copy, so the journal must outlive any use of the client.
    explicit RecordingCrashLogClient(CrashJournal &journal) : m_journal(journal) {}
    void configure(const QString &configurationFile) override
    {
        // The values fill CrashCall by position: op, text, error, scope, options. Reordering the
        // struct's fields means changing each of these lists.
        m_journal.add({QStringLiteral("configure"), configurationFile, {}, {}, {}});
    }
    void log(const QString &line) override { m_journal.add({QStringLiteral("log"), line, {}, {}, {}}); }
    void record(const ReportError &error) override { m_journal.add({QStringLiteral("record"), {}, error, {}, {}}); }

private:
    CrashJournal &m_journal;
};

// Writes to the same kind of journal under operation names the crash log fake does not use, so an
// entry's name tells which client was called.
class RecordingErrorEventClient final : public ErrorEventClient {
public:
    explicit RecordingErrorEventClient(CrashJournal &journal) : m_journal(journal) {}
    void start(const ErrorEventOptions &options) override { m_journal.add({QStringLiteral("start"), {}, {}, {}, options}); }
    void captureMessage(const QString &message, const ErrorEventScope &scope) override
    {
        // The scope is stored with the entry, so a test can check the user id and tags that came
        // with this very event.
        m_journal.add({QStringLiteral("captureMessage"), message, {}, scope, {}});
    }
    void captureError(const ReportError &error, const ErrorEventScope &scope) override
    {
        m_journal.add({QStringLiteral("captureError"), {}, error, scope, {}});
    }

private:
    CrashJournal &m_journal;
};

} // namespace sv::test
