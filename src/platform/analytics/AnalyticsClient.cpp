/*
 * Queues analytics events and profile updates in an on-disk store and posts them to one endpoint
 * as JSON batches. The recording calls do nothing until initialize() has opened the store and
 * loaded the saved identity. Each recorded item is serialized under m_mutex with the identity of
 * that moment, so later identity changes do not alter it. Flushing, by timer or on request, sends
 * the oldest items first and deletes a batch only once the server has accepted it. The flags that
 * keep two flushes from overlapping are not under m_mutex, so flush() moves to the main thread
 * first.
 */
#include "platform/analytics/AnalyticsClient.h"

#include "platform/NetworkAccess.h"

#include "platform/Installed.h"

#include "platform/NetworkPolicy.h"

#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/analytics/EventStore.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

namespace sv::platform::analytics {

namespace {

const Logger &logger()
{
    static const Logger l("com.sonvale", "Analytics");
    return l;
}

// These names are the link to state saved by earlier runs: under a changed name initialize() would
// find no identity and make a new one.
const QString kDistinctIdKey = QStringLiteral("distinct_id");
const QString kSuperPropertiesKey = QStringLiteral("super_properties");

qint64 nowMs() { return Clock::instance().now().toMSecsSinceEpoch(); }

} // namespace

// Options not set here, such as the batch size and database path, keep the defaults of
// AnalyticsOptions.
AnalyticsOptions AnalyticsOptions::fromSettings()
{
    const auto &settings = BuildSettings::shared();
    AnalyticsOptions options;
    options.endpoint = settings.value(sv::settings::build::analyticsEndpoint);
    options.token = settings.value(sv::settings::build::analyticsToken);
    options.flushIntervalSec = settings.intValue(sv::settings::build::analyticsFlushIntervalSec.key(), int(sv::settings::build::analyticsFlushIntervalSec.defaultValue()));
    return options;
}

AnalyticsClient &AnalyticsClient::mainInstance() { return platform::Installed<AnalyticsClient>::get(); }

AnalyticsClient::AnalyticsClient(QObject *parent) : QObject(parent), m_network(&networkAccess()) {}

AnalyticsClient::~AnalyticsClient() = default;

bool AnalyticsClient::initialize(const QString &token, int flushIntervalSec)
{
    AnalyticsOptions options = AnalyticsOptions::fromSettings();
    options.token = token;
    options.flushIntervalSec = flushIntervalSec;
    return initialize(options);
}

bool AnalyticsClient::initialize(const AnalyticsOptions &options)
{
    auto store = std::make_unique<EventStore>();
    const QString path = options.databasePath.isEmpty() ? Paths::dataDir() + QStringLiteral("/analytics.sqlite")
                                                        : options.databasePath;
    // The store is opened into a local first, so a failed open leaves the client's members as they
    // were.
    if (!store->open(path))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_options = options;
        // Limits below one are raised to one; with a batch size of 0, flushAsync() could find an
        // empty batch while items are still queued.
        m_options.maxQueuedItems = std::max(1, options.maxQueuedItems);
        m_options.batchSize = std::max(1, options.batchSize);
        m_store = std::move(store);
        m_distinctId = m_store->state(kDistinctIdKey).value_or(QString());
        // An anonymous id is made only when none is saved, and is stored at once so that the next
        // launch keeps it.
        if (m_distinctId.isEmpty()) {
            m_distinctId = newAnonymousId();
            m_store->setState(kDistinctIdKey, m_distinctId);
        }
        // Missing or malformed text parses to a null document, whose object is empty, so bad saved
        // state means no super properties.
        m_superProperties =
            QJsonDocument::fromJson(m_store->state(kSuperPropertiesKey).value_or(QString()).toUtf8()).object();
        m_initialized = true;
    }
    // A refused endpoint does not fail initialization: tracking still queues, and flushAsync()
    // checks the address again before sending.
    if (!isPermittedRemoteAddress(options.endpoint))
        logger().warning(QStringLiteral("Analytics endpoint refused: https is required (plain http only to "
                                        "loopback); events stay queued"));

    m_flushTimer = std::make_unique<Timer>();
    // With an interval of zero or less the timer is never started, and uploads happen only when a
    // flush is called for.
    if (options.flushIntervalSec > 0) {
        QPointer self(this);
        m_flushTimer->start(options.flushIntervalSec * 1000, [self] {
            if (self)
                self->flush();
        });
    }
    return true;
}

bool AnalyticsClient::isInitialized() const
{
    std::lock_guard lock(m_mutex);
    return m_initialized;
}

QString AnalyticsClient::newAnonymousId() const { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void AnalyticsClient::enqueue(const QJsonObject &item)
{
    // Called with m_mutex held.
    const int dropped = m_store->append(QJsonDocument(item).toJson(QJsonDocument::Compact), m_options.maxQueuedItems);
    if (dropped < 0)
        logger().warning(QStringLiteral("An analytics event could not be queued"));
    // Warns once per overflow spell; the flag is cleared when a batch is uploaded, so a full queue
    // does not log on every event.
    if (dropped > 0 && !m_overflowWarned) {
        m_overflowWarned = true;
        logger().warning(QStringLiteral("Analytics queue is full (%1 items); dropping the oldest").arg(m_options.maxQueuedItems));
    }
}

void AnalyticsClient::track(const QString &event, const std::optional<QJsonObject> &properties)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return;
    // Later inserts win: a super property plan=free and an event property plan=pro give plan=pro,
    // and the three fields inserted last cannot be overridden by either.
    QJsonObject merged = m_superProperties;
    if (properties) {
        for (auto it = properties->constBegin(); it != properties->constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    merged.insert(QStringLiteral("distinct_id"), m_distinctId);
    merged.insert(QStringLiteral("time"), double(nowMs()));
    // The id is made once and stored with the event, so a batch sent again after a lost reply
    // carries the same ids.
    merged.insert(QStringLiteral("$insert_id"), QUuid::createUuid().toString(QUuid::Id128));
    enqueue(QJsonObject{
        {QStringLiteral("kind"), QStringLiteral("event")},
        {QStringLiteral("event"), event},
        {QStringLiteral("properties"), merged},
    });
}

void AnalyticsClient::identify(const QString &distinctId)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized || distinctId.isEmpty())
        return;
    m_distinctId = distinctId;
    m_store->setState(kDistinctIdKey, m_distinctId);
}

QString AnalyticsClient::distinctId() const
{
    std::lock_guard lock(m_mutex);
    return m_distinctId;
}

// Merges into the current set: keys not named here keep their values, and the whole merged set is
// saved.
void AnalyticsClient::registerSuperProperties(const QJsonObject &properties)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        m_superProperties.insert(it.key(), it.value());
    m_store->setState(kSuperPropertiesKey, QString::fromUtf8(QJsonDocument(m_superProperties).toJson(QJsonDocument::Compact)));
}

QJsonObject AnalyticsClient::superProperties() const
{
    std::lock_guard lock(m_mutex);
    return m_superProperties;
}

// Super properties are not merged in here, and the id and time sit beside the properties rather
// than inside them.
void AnalyticsClient::peopleSet(const QJsonObject &properties)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return;
    enqueue(QJsonObject{
        {QStringLiteral("kind"), QStringLiteral("profile_set")},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("time"), double(nowMs())},
        {QStringLiteral("properties"), properties},
    });
}

// Items already queued stay and are still uploaded under the old id.
void AnalyticsClient::reset()
{
    std::lock_guard lock(m_mutex);
    if (!m_initialized)
        return;
    m_distinctId = newAnonymousId();
    m_superProperties = {};
    m_store->setState(kDistinctIdKey, m_distinctId);
    m_store->removeState(kSuperPropertiesKey);
}

int AnalyticsClient::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_store ? m_store->count() : 0;
}

void AnalyticsClient::flush()
{
    runOnMain(this, [this] { spawn([this]() -> QCoro::Task<> { co_await flushAsync(); }); });
}

// Returns true when the queue is empty or all batches of this pass were accepted. The early
// returns emit no flushFinished; only a pass that reaches the end of the loop does.
QCoro::Task<bool> AnalyticsClient::flushAsync()
{
    if (!isInitialized())
        co_return false;
    if (m_flushing) {
        // The running flush goes on to what was queued since it began.
        m_flushAgain = true;
        co_return false;
    }
    QUrl endpoint;
    QString token;
    int batchSize = 0;
    qint64 lastQueued = 0;
    {
        std::lock_guard lock(m_mutex);
        endpoint = m_options.endpoint;
        token = m_options.token;
        batchSize = m_options.batchSize;
        // Marks the end of this pass, so events that keep arriving during the upload cannot
        // prolong it without limit.
        lastQueued = m_store->newestId();
        if (lastQueued == 0)
            co_return true;
    }
    if (!isPermittedRemoteAddress(endpoint))
        co_return false;

    QPointer self(this);
    m_flushing = true;
    bool allSent = true;
    while (true) {
        QList<EventStore::Item> batch;
        {
            std::lock_guard lock(m_mutex);
            batch = m_store->oldest(batchSize);
        }
        // Only the first id is compared, so a batch may run past the mark: with 120 as the mark
        // and a batch size of 50, the batch from 101 can also take 121 to 130. Beyond the mark the
        // loop goes on only if another flush was asked for meanwhile, and then moves the mark to
        // the newest item.
        if (batch.isEmpty() || batch.front().id > lastQueued) {
            if (!m_flushAgain || batch.isEmpty())
                break;
            m_flushAgain = false;
            std::lock_guard lock(m_mutex);
            lastQueued = m_store->newestId();
        }
        // The stored items are already compact JSON, so they are joined as text without parsing;
        // items a and b give {"items":[a,b]}.
        QByteArray body = "{\"items\":[";
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (i > 0)
                body += ',';
            body += batch[i].json;
        }
        body += "]}";

        QNetworkRequest request(endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty())
            request.setRawHeader("X-Analytics-Token", token.toUtf8());
        // Redirects are not followed, so the token and events go only to the endpoint checked
        // above; a 302 counts as a failed upload.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = m_network->post(request, body);
        co_await reply;
        // The client may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return false; // the reply went with its manager
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP response the status attribute is empty and reads as 0, which also fails
        // the range test.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            logger().warning(QStringLiteral("Analytics upload failed (status %1); events kept for the next flush").arg(status));
            allSent = false;
            break;
        }
        std::lock_guard lock(m_mutex);
        m_store->removeThrough(batch.back().id);
        m_overflowWarned = false;
    }
    // Both flags are cleared before the signal, so a slot that flushes again starts a new pass.
    m_flushing = false;
    m_flushAgain = false;
    Q_EMIT flushFinished(allSent);
    co_return allSent;
}

// Blocks its caller while still running the event loop, so other handlers can run meanwhile. A
// flush already under way is waited out first, then a new one is started; both share one deadline:
// with 5000 ms, a first wait of 2000 leaves 3000. A timeout ends only the wait, not the upload.
bool AnalyticsClient::flushAndWait(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_flushing && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (m_flushing)
        return false;
    // Shared with the coroutine, which may finish after this function has timed out and returned;
    // the QPointer is then null and quit() is skipped.
    struct State {
        bool done = false;
        bool sent = false;
        QPointer<QEventLoop> loop;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    state->loop = &loop;
    spawn([this, state]() -> QCoro::Task<> {
        state->sent = co_await flushAsync();
        state->done = true;
        if (state->loop)
            state->loop->quit();
    });
    // A flush that finished at once has already called quit(), which has no effect before exec();
    // entering the loop then would wait out the whole timeout.
    if (!state->done && !deadline.hasExpired()) {
        QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return state->done && state->sent;
}

} // namespace sv::platform::analytics
