#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;

namespace sv::platform {
class Timer;
}

namespace sv::platform::analytics {

class EventStore;

struct AnalyticsOptions {
    QString token; // the project token; sent with each batch, never logged
    int flushIntervalSec = 60;
    QUrl endpoint;
    QString databasePath;      // empty: "analytics.sqlite" in the data folder
    int maxQueuedItems = 10000; // beyond it the oldest are dropped
    int batchSize = 50;

    // Endpoint, token and flush interval from the build settings ("analytics/...").
    static AnalyticsOptions fromSettings();
};

// The product-analytics client. Events and profile updates queue on disk and are sent in order, in
// JSON batches, every flush interval and on flush; a failed batch stays queued for the next flush.
// Until initialised the client drops everything it is given. track, identify, the property calls,
// reset and flush may be called from any thread; the object lives on the main thread, which sends.
class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    // The client's main instance.
    static AnalyticsClient &mainInstance();

    explicit AnalyticsClient(QObject *parent = nullptr);
    ~AnalyticsClient() override;

    // With the project token and flush interval; endpoint and database as the settings say.
    bool initialize(const QString &token, int flushIntervalSec);
    bool initialize(const AnalyticsOptions &options);
    bool isInitialized() const;

    // An event; `properties` absent means none. Super properties are added, then these override them.
    void track(const QString &event, const std::optional<QJsonObject> &properties = std::nullopt);
    // Later events and profile updates carry `distinctId`.
    void identify(const QString &distinctId);
    QString distinctId() const;
    // Merged into the properties of every later event; kept across restarts.
    void registerSuperProperties(const QJsonObject &properties);
    QJsonObject superProperties() const;
    // Sets properties on the identified user's profile.
    void peopleSet(const QJsonObject &properties);
    // Forgets the identity (a new anonymous id) and the super properties; queued items stay.
    void reset();

    // Sends what is queued at once (returns before it is sent).
    void flush();
    // Sends what is queued; true when everything queued at the start was accepted.
    QCoro::Task<bool> flushAsync();
    // For quitting: flushes for at most `timeoutMs` of real time; what is not sent stays on disk.
    bool flushAndWait(int timeoutMs);

    int queuedCount() const;

Q_SIGNALS:
    void flushFinished(bool allSent);

private:
    void enqueue(const QJsonObject &item);
    QString newAnonymousId() const;

    mutable std::mutex m_mutex;
    bool m_initialized = false;
    AnalyticsOptions m_options;
    std::unique_ptr<EventStore> m_store;
    QString m_distinctId;
    QJsonObject m_superProperties;
    bool m_overflowWarned = false;

    // Main thread only.
    QNetworkAccessManager *m_network = nullptr;
    std::unique_ptr<Timer> m_flushTimer;
    bool m_flushing = false;
    bool m_flushAgain = false;
};

} // namespace sv::platform::analytics
