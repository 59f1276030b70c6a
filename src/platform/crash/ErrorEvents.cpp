#include "platform/crash/ErrorEvents.h"

#include "platform/NetworkAccess.h"

#include "platform/Installed.h"

#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "platform/crash/Endpoint.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUuid>

namespace sv::platform::crash {

namespace {

const Logger &logger()
{
    static const Logger l("com.sonvale", "ErrorEvents");
    return l;
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

ErrorEventOptions ErrorEventOptions::fromSettings()
{
    const auto &settings = BuildSettings::shared();
    ErrorEventOptions options;
    options.dsn = settings.value(sv::settings::build::errorsEndpoint);
    options.key = settings.value(sv::settings::build::errorsKey);
    options.release = QCoreApplication::applicationVersion();
    return options;
}

// ---- HangWatchdog

HangWatchdog::HangWatchdog(std::chrono::milliseconds timeout, std::function<void(std::chrono::milliseconds)> onHang)
    : m_timeout(timeout), m_onHang(std::move(onHang)), m_busySinceNs(nowNs())
{
    m_thread = std::thread([this] { run(); });
}

HangWatchdog::~HangWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

qint64 HangWatchdog::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void HangWatchdog::loopAwake()
{
    m_busySinceNs.store(nowNs());
    m_reported.store(false);
}

void HangWatchdog::loopIdle() { m_busySinceNs.store(0); }

void HangWatchdog::run()
{
    const qint64 timeoutNs = std::chrono::nanoseconds(m_timeout).count();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Asleep, or busy and already reported: a busy spell that starts now reaches the timeout
        // no sooner than a timeout from now. Busy: look again when this spell reaches it.
        std::chrono::nanoseconds wait(timeoutNs);
        const qint64 since = m_busySinceNs.load();
        if (since != 0 && !m_reported.load()) {
            const qint64 stalled = nowNs() - since;
            if (stalled >= timeoutNs) {
                if (!m_reported.exchange(true))
                    m_onHang(m_timeout);
            } else {
                wait = std::chrono::nanoseconds(timeoutNs - stalled);
            }
        }
        m_wake.wait_for(lock, wait, [this] { return m_stop; });
    }
}

// ---- ErrorEventClient

ErrorEventClient &ErrorEventClient::shared() { return platform::Installed<ErrorEventClient>::get(); }

ErrorEventClient::ErrorEventClient(QObject *parent) : QObject(parent), m_network(&networkAccess()) {}

ErrorEventClient::~ErrorEventClient() { close(); }

bool ErrorEventClient::start(const std::function<void(ErrorEventOptions &)> &configureOptions)
{
    ErrorEventOptions options;
    options.release = QCoreApplication::applicationVersion();
    if (configureOptions)
        configureOptions(options);
    return start(options);
}

bool ErrorEventClient::start(const ErrorEventOptions &options)
{
    close();
    const QUrl dsn(options.dsn, QUrl::StrictMode);
    QString path = dsn.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString project = slash >= 0 ? path.mid(slash + 1) : QString();
    if (!isPermittedEndpoint(dsn) || !isDigits(project)) {
        logger().warning(QStringLiteral("Error events are off: the client address is missing, not https "
                                        "(plain http only to loopback) or has no project id"));
        return false;
    }
    QUrl endpoint = dsn;
    endpoint.setUserInfo(QString());
    endpoint.setQuery(QString());
    endpoint.setFragment(QString());
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/events"));
    {
        std::lock_guard lock(m_mutex);
        m_options = options;
        m_endpoint = endpoint;
        m_key = dsn.userName().isEmpty() ? options.key : dsn.userName();
        m_enabled = true;
    }

    if (options.enableAppHangTracking && options.appHangTimeoutInterval > 0) {
        const auto timeout = std::chrono::milliseconds(qint64(options.appHangTimeoutInterval * 1000.0));
        // The watchdog runs on its own thread and ends before this object does; the hang event leaves
        // once the main thread runs again.
        m_watchdog = std::make_unique<HangWatchdog>(timeout, [this](std::chrono::milliseconds t) { reportHang(t); });
        // The loop's own wake-ups and sleeps tell the watchdog where it is: no timer of ours wakes it.
        HangWatchdog *watchdog = m_watchdog.get();
        if (auto *loop = QAbstractEventDispatcher::instance(thread())) {
            m_loopWatch = {connect(loop, &QAbstractEventDispatcher::awake, this, [watchdog] { watchdog->loopAwake(); },
                                   Qt::DirectConnection),
                           connect(loop, &QAbstractEventDispatcher::aboutToBlock, this,
                                   [watchdog] { watchdog->loopIdle(); }, Qt::DirectConnection)};
        }
    }
    return true;
}

void ErrorEventClient::close()
{
    for (const auto &connection : std::as_const(m_loopWatch))
        disconnect(connection);
    m_loopWatch.clear();
    m_watchdog.reset();
    std::lock_guard lock(m_mutex);
    m_enabled = false;
}

bool ErrorEventClient::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

QJsonObject ErrorEventClient::baseEvent(const QString &level) const
{
    QJsonObject event;
    event.insert(QStringLiteral("event_id"), QUuid::createUuid().toString(QUuid::Id128));
    event.insert(QStringLiteral("timestamp"), Clock::instance().now().toUTC().toString(Qt::ISODateWithMs));
    event.insert(QStringLiteral("level"), level);
    event.insert(QStringLiteral("platform"), QStringLiteral("native"));
    std::lock_guard lock(m_mutex);
    if (!m_options.release.isEmpty())
        event.insert(QStringLiteral("release"), m_options.release);
    return event;
}

void ErrorEventClient::applyScope(QJsonObject &event, const std::function<void(Scope &)> &configureScope) const
{
    Scope scope;
    if (configureScope)
        configureScope(scope);
    bool withUser = false;
    {
        std::lock_guard lock(m_mutex);
        withUser = m_options.sendDefaultPii;
    }
    if (scope.user() && withUser)
        event.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), scope.user()->id}});
    QJsonObject tags;
    for (auto it = scope.tags().cbegin(); it != scope.tags().cend(); ++it)
        tags.insert(it.key(), it.value());
    if (!tags.isEmpty())
        event.insert(QStringLiteral("tags"), tags);
}

void ErrorEventClient::captureMessage(const QString &message, const std::function<void(Scope &)> &configureScope)
{
    if (!isEnabled())
        return;
    QJsonObject event = baseEvent(QStringLiteral("info"));
    event.insert(QStringLiteral("message"), message);
    applyScope(event, configureScope);
    enqueue(std::move(event));
}

void ErrorEventClient::captureError(const ErrorValue &error, const std::function<void(Scope &)> &configureScope)
{
    if (!isEnabled())
        return;
    QJsonObject event = baseEvent(QStringLiteral("error"));
    event.insert(QStringLiteral("exception"), QJsonObject{
                                                  {QStringLiteral("domain"), error.domain},
                                                  {QStringLiteral("code"), double(error.code)},
                                                  {QStringLiteral("description"), error.description},
                                              });
    applyScope(event, configureScope);
    enqueue(std::move(event));
}

void ErrorEventClient::reportHang(std::chrono::milliseconds timeout)
{
    QJsonObject event = baseEvent(QStringLiteral("error"));
    event.insert(QStringLiteral("exception"),
                 QJsonObject{
                     {QStringLiteral("type"), QStringLiteral("AppHang")},
                     {QStringLiteral("description"),
                      QStringLiteral("App hanging for at least %1 ms.").arg(qint64(timeout.count()))},
                 });
    enqueue(std::move(event));
}

void ErrorEventClient::enqueue(QJsonObject event)
{
    // Queued on this object: a call still pending when it is destroyed is dropped with it.
    runLaterOnMain(this, [this, event = std::move(event)] { send(event); });
}

void ErrorEventClient::send(const QJsonObject &event)
{
    QUrl endpoint;
    QString key;
    {
        std::lock_guard lock(m_mutex);
        if (!m_enabled)
            return;
        endpoint = m_endpoint;
        key = m_key;
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!key.isEmpty())
        request.setRawHeader("X-Errors-Key", key.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30000);
    ++m_inFlight;
    QNetworkReply *reply = m_network->post(request, QJsonDocument(event).toJson(QJsonDocument::Compact));
    QPointer self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply] {
        reply->deleteLater();
        if (!self)
            return;
        --self->m_inFlight;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (!accepted)
            logger().warning(QStringLiteral("An error event was not accepted (status %1)").arg(status));
        Q_EMIT self->eventSent(accepted);
    });
}

} // namespace sv::platform::crash
