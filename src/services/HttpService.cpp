/*
 * Sends HTTP requests and brings back their answers, into memory or into a file, within limits of
 * size, time and address. Each request parses and checks its address, builds its headers, then
 * awaits transfer, which runs one network request per redirect hop and feeds the arriving bytes to
 * a BodySink. The caller gets a status: the HTTP code when there was an answer, -1 for an unusable
 * address, -2 for a failed transfer, -3 for a refused address or a reply that is not HTTP.
 * Requests share the network access manager and the logger, and keep their own progress in their
 * coroutine frames.
 */
#include "services/HttpService.h"

#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/NetworkAccess.h"
#include "platform/NetworkPolicy.h"

#include <QCoroNetworkReply>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

namespace sv {

namespace {

using platform::Logger;
using platform::timeText;

// The client keeps no state of its own: a request's task may outlive the value that started it.
const Logger &httpLogger()
{
    // Built on first use and kept until the program ends, so a task that resumes late still finds
    // it.
    static const Logger logger("HttpService", "network");
    return logger;
}
constexpr int kMaxRedirects = 10;
constexpr qint64 kChunkSize = 64 * 1024;

// A positive setting, or its default.
qint64 positiveSetting(const settings::BuildKey<qint64> &key)
{
    // Zero and negative settings count as unset. This matters for the transfer timeout, where Qt
    // takes 0 as "no timeout", and for the size limits, where 0 would refuse the first byte.
    const qint64 value = platform::BuildSettings::shared().value(key);
    return value > 0 ? value : key.defaultValue();
}

int timeoutMs() { return int(positiveSetting(settings::build::backendTimeoutMs)); }

// Aborts `reply` on a later turn of the loop, never from inside one of its own signals.
void abortLater(QNetworkReply *reply)
{
    // The reply is also the context object of the queued call: if it is deleted before the call is
    // delivered, Qt drops the call, so the lambda never runs on a dead reply.
    QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

// Other 3xx codes, such as 304, name no new place to go and are handed to the caller as ordinary
// answers.
bool isRedirect(qint64 status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Fills in the scheme's usual port, so that an https address without a port equals the same one
// with :443.
int effectivePort(const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

// Scheme, host and port must all agree. A step from https to http on the same host is therefore
// another origin, which keeps transfer from sending an authorization header over an unencrypted
// connection after a redirect.
bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a lazy object, and the work is done by its conversion to QString. With auto
    // in place of QString, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isSecretMember(const QString &name)
{
    static const QStringList names = {QStringLiteral("password"), QStringLiteral("old_password"),
                                      QStringLiteral("new_password"), QStringLiteral("access_token"),
                                      QStringLiteral("code")};
    // The listed names must match in full, so "code" is hidden but "postcode" stays readable;
    // "token" is enough anywhere in a name, as in "refreshToken".
    return names.contains(name) || name.contains(QLatin1String("token"), Qt::CaseInsensitive);
}

// Returns a copy in which secret members are replaced at any depth: {"user":{"token":"x"},"n":1}
// becomes {"user":{"token":"***"},"n":1}. A secret member is replaced whole, even when its value
// is an object or array, so nothing inside it is visited.
QJsonValue masked(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = isSecretMember(it.key()) ? QJsonValue(QStringLiteral("***")) : masked(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = masked(*it);
        return array;
    }
    return value;
}

// A request is either answered over HTTP, or fails in transport. Qt reports HTTP error statuses as
// reply errors too; those still carry the answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers its connection and proxy errors below ContentAccessDenied and the errors made
    // from HTTP statuses from there on. A cancelled request lies in the lower range, so a reply
    // that was aborted counts as failed.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
}

QNetworkRequest buildRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // This limit is on silence: it starts again whenever bytes move, so a slow but steady answer
    // could go on for ever. The total time is bounded by the deadline in transfer.
    request.setTransferTimeout(timeoutMs());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed here, hop by hop, so that each target passes the address rules and a 3xx
    // answer without a target comes back as it is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Setting a raw header replaces an earlier one of the same name, whatever its case. Callers
// therefore apply defaults first and more specific headers after them.
void applyHeaders(QNetworkRequest &request, const std::optional<HttpHeaders> &headers)
{
    if (!headers)
        return;
    for (const auto &[name, value] : *headers) {
        if (!name.isEmpty())
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
}

// Reads the headers back from the finished request, so the log shows the values that won and not
// the lists they came from.
HttpHeaders headerList(const QNetworkRequest &request)
{
    HttpHeaders list;
    const auto names = request.rawHeaderList();
    for (const auto &name : names)
        list.append({QString::fromUtf8(name), QString::fromUtf8(request.rawHeader(name))});
    return list;
}

QNetworkReply *start(const QNetworkRequest &request, HttpRequestType method, const std::optional<QByteArray> &body)
{
    QNetworkAccessManager &nam = HttpService::session();
    // An absent body and an empty one differ: a body that is present is sent whatever the method,
    // even a GET, while the method decides what happens when there is none. The caller becomes
    // responsible for deleting the reply.
    const QByteArray verb = rawValue(method).toLatin1();
    // A method that carries content sends "content-length: 0" when there is no body, as user agents do.
    const bool carriesContent = method == HttpRequestType::post || method == HttpRequestType::put
                                || method == HttpRequestType::patch;
    QNetworkReply *reply = body              ? nam.sendCustomRequest(request, verb, *body)
                           : carriesContent ? nam.sendCustomRequest(request, verb, QByteArray())
                                            : nam.sendCustomRequest(request, verb);
    HttpService::boundReadBuffer(reply);
    return reply;
}

enum class Outcome { answered, failed, notHttp };

// Sorts a finished reply and writes `status` just for an answer. A 404 carries an error and a
// code, and is answered. A refused connection has no code and failed. A connection lost after a
// 200 header has both, yet failed, so half a body is never passed off as an answer. A reply
// without error or code, as from a scheme other than HTTP, is notHttp.
Outcome outcomeOf(QNetworkReply *reply, qint64 &status)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports a 407 as a proxy error; with its status it is an answer like any other.
    const bool answeredWithError = code.isValid() && error == QNetworkReply::ProxyAuthenticationRequiredError;
    if (isTransportError(error) && !answeredWithError)
        return Outcome::failed;
    if (!code.isValid())
        return error == QNetworkReply::NoError ? Outcome::notHttp : Outcome::failed;
    status = code.toLongLong();
    return Outcome::answered;
}

// The parsed address, or nothing when the text is not an absolute address.
std::optional<QUrl> parseAddress(const QString &address)
{
    // Strict mode rejects malformed text where the default mode would repair it. The host is
    // required here for http and https alone; whether another scheme may be used is left to the
    // address rules that the callers apply next.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

// The text is both the verb sent on the wire and the form that httpRequestTypeFromRaw compares
// with. There is no default label, so a compiler can warn when a new method is added without its
// text.
QString rawValue(HttpRequestType type)
{
    switch (type) {
    case HttpRequestType::get: return QStringLiteral("GET");
    case HttpRequestType::post: return QStringLiteral("POST");
    case HttpRequestType::put: return QStringLiteral("PUT");
    case HttpRequestType::patch: return QStringLiteral("PATCH");
    case HttpRequestType::delete_: return QStringLiteral("DELETE");
    case HttpRequestType::options: return QStringLiteral("OPTIONS");
    case HttpRequestType::head: return QStringLiteral("HEAD");
    }
    return {};
}

std::optional<HttpRequestType> httpRequestTypeFromRaw(const QString &text)
{
    // Searching through rawValue keeps the two directions in step without a second table. The
    // comparison is exact: "GET" is found, "get" is not.
    for (const auto type : kAllHttpRequestTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

HttpService::HttpService() = default;

void HttpService::boundReadBuffer(QNetworkReply *reply)
{
    // With a bounded buffer Qt stops reading the socket when the buffer is full, so a fast server
    // cannot fill memory while the reader is behind.
    reply->setReadBufferSize(kReadBufferSize);
    // Qt passes the size on to the thread that reads the socket only once the transfer has started
    // there: a size set before is not applied. It is set again as soon as the transfer is under way.
    const auto again = [reply] { reply->setReadBufferSize(kReadBufferSize); };
    // Three moments are needed because not each of them occurs every time: a request on a
    // connection that is already open, for one, starts no new connecting.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, again);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, again);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, again);
}

QNetworkAccessManager &HttpService::session() { return platform::networkAccess(); }

bool HttpService::isAllowedAddress(const QUrl &url) { return platform::isPermittedRemoteAddress(url); }

QString HttpService::loggedAddress(const QUrl &url)
{
    // Queries and user info can hold credentials, so the log gets little more than scheme, host
    // and path.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString HttpService::maskedHeaders(const HttpHeaders &headers)
{
    QStringList pairs;
    for (const auto &[name, value] : headers) {
        // Header names ignore case in HTTP, hence the comparison that does the same.
        const QString shown = name.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("***")
                                  : value;
        pairs.append(QLatin1Char('"') + name + QStringLiteral("\": \"") + shown + QLatin1Char('"'));
    }
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString HttpService::maskedBody(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError) {
        // The masked document is written out again in compact form, so the logged text may differ
        // from the body in spacing and member order.
        const QJsonValue value = masked(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
        const QJsonDocument out = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    }
    // Not JSON (a cut or malformed body): mask whatever looks like a secret member.
    static const QRegularExpression member(
        QStringLiteral(R"re(("(?:password|old_password|new_password|access_token|code|[^"]*token[^"]*)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    // The first group keeps the name and colon, and the value after them is replaced. The closing
    // quote is optional in the pattern, so a body cut in mid-value is covered too:
    // {"password":"abc becomes {"password":"***".
    QString result = text;
    result.replace(member, QStringLiteral("\\1\"***\""));
    return result;
}

void HttpService::logParsingError(const QString &error)
{
    httpLogger().error(QStringLiteral("🌐 parsing error: ") + Logger::priv(error));
}

qint64 HttpService::answerLimit() { return positiveSetting(settings::build::backendMaxAnswerBytes); }

qint64 HttpService::downloadLimit(DownloadKind kind)
{
    switch (kind) {
    case DownloadKind::track: return positiveSetting(settings::build::maxTrackBytes);
    case DownloadKind::layerAudio: return positiveSetting(settings::build::maxLayerAudioBytes);
    case DownloadKind::image: return positiveSetting(settings::build::maxImageBytes);
    }
    // Reached just for a value outside the enumeration; a sink with a limit of 0 refuses the first
    // byte.
    return 0;
}

int HttpService::requestDeadlineMs() { return int(positiveSetting(settings::build::backendRequestDeadlineMs)); }

int HttpService::downloadDeadlineMs() { return int(positiveSetting(settings::build::backendDownloadDeadlineMs)); }

// Where an answer's body goes while it arrives: into memory or into a file, never past its limit.
class HttpService::BodySink {
public:
    // The file is borrowed and must outlive the sink. Without one, the body collects in memory.
    explicit BodySink(qint64 limit, platform::AtomicFile *file = nullptr) : m_limit(limit), m_file(file) {}

    qint64 limit() const { return m_limit; }
    qint64 size() const { return m_size; }
    bool tooLarge() const { return m_tooLarge; }
    // Both faults stay set until restart(), so once one has occurred further calls to take() read
    // nothing.
    bool ok() const { return !m_tooLarge && m_writeError.isEmpty(); }
    const QString &writeError() const { return m_writeError; }
    // Hands the bytes over without copying and leaves the sink empty, so it gives them once. For a
    // sink that writes to a file the result is always empty.
    QByteArray takeBytes() { return std::exchange(m_bytes, QByteArray()); }

    // A new answer (the next hop of a redirect): what came before is dropped.
    bool restart()
    {
        m_bytes.clear();
        m_size = 0;
        m_tooLarge = false;
        m_writeError.clear();
        // This is also the one place where the file is opened, which is why transfer calls
        // restart() before the first request and not just between hops.
        if (m_file && !m_file->open()) {
            m_writeError = m_file->errorString();
            return false;
        }
        return true;
    }

    void markTooLarge() { m_tooLarge = true; }

    // Reads what has arrived; false once the answer is past the limit or cannot be written.
    bool take(QNetworkReply *reply)
    {
        // Loops until the buffer is empty, because one readyRead may stand for more than a single
        // chunk.
        while (ok() && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunkSize);
            // A read that yields nothing although bytes were announced would otherwise repeat for
            // ever.
            if (chunk.isEmpty())
                break;
            // The stored size never exceeds the limit, so the subtraction cannot go negative, and
            // unlike a sum it cannot overflow. With a limit of 100000 and 65536 bytes taken, a
            // chunk of 34464 still fits; one of 34465 is refused whole and not stored.
            if (chunk.size() > m_limit - m_size) {
                m_tooLarge = true;
                break;
            }
            m_size += chunk.size();
            if (!m_file)
                m_bytes += chunk;
            else if (!m_file->write(chunk))
                m_writeError = m_file->errorString();
        }
        return ok();
    }

private:
    qint64 m_limit;
    platform::AtomicFile *m_file;
    QByteArray m_bytes;
    qint64 m_size = 0;
    bool m_tooLarge = false;
    QString m_writeError;
};

// Starts out as a failure without a named reason, so an early return in transfer reports one
// without setting anything.
struct HttpService::Transfer {
    enum Kind { answered, failed, notHttp } kind = failed;
    qint64 status = 0;
    HttpFailure failure = HttpFailure::none;
};

// Sends the request and follows its redirects, reading each answer into `sink` as it arrives, all
// within one deadline on the application's clock.
QCoro::Task<HttpService::Transfer> HttpService::transfer(HttpRequestType method, QUrl url, QNetworkRequest request,
                                                        std::optional<QByteArray> body, BodySink &sink,
                                                        int deadlineMs) const
{
    // The same request object, headers included, is used again for each hop. That is why a request
    // with this header may not be redirected to another origin.
    const bool carriesToken = request.hasRawHeader("authorization");
    Transfer result;
    bool deadlinePassed = false;
    QPointer<QNetworkReply> current;
    platform::Timer deadline;
    // Started once, ahead of the loop, so the hops share one budget. The callback refers to the
    // flag and the pointer by reference; both are declared before the timer and so are destroyed
    // after it. The guarded pointer turns null if the reply is gone.
    deadline.startOnce(deadlineMs, [&deadlinePassed, &current] {
        deadlinePassed = true;
        if (current)
            abortLater(current);
    });

    // Hops count from 0 and a redirect is refused once hop reaches 10, so at most ten redirects
    // are followed, with eleven requests in all.
    for (int hop = 0;; ++hop) {
        if (!sink.restart())
            co_return result;
        request.setUrl(url);
        QNetworkReply *reply = start(request, method, body);
        current = reply;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &sink] {
            // A declared length past the limit ends the transfer before its body is read. The
            // header may be absent or wrong, so the sink still counts what really arrives.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > sink.limit()) {
                sink.markTooLarge();
                abortLater(reply);
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &sink] {
            // Stopped here, in the reading itself, the moment the answer passes its limit: a later
            // turn of the loop would find megabytes more queued behind it. (This resumes the waiting
            // task at once, which may end the sink: it is not touched after the abort.)
            if (!sink.take(reply))
                reply->abort();
        });
        co_await reply;
        // The task may be running inside the reply's own finished signal, so the reply cannot be
        // deleted on the spot. It stays readable until control returns to the event loop, and its
        // status and redirect target are read below before the next co_await.
        reply->deleteLater();
        current.clear();
        // Collects what was still in the buffer when the reply finished.
        sink.take(reply);

        // The deadline and the size limit both end a transfer by aborting it, which outcomeOf
        // would see as a plain cancellation. They are tested first so that the caller learns the
        // real reason.
        if (deadlinePassed) {
            httpLogger().error(QStringLiteral("🌐 no complete answer within ") + QString::number(deadlineMs) + QStringLiteral(" ms"));
            result.failure = HttpFailure::deadline;
            co_return result;
        }
        if (sink.tooLarge()) {
            httpLogger().error(QStringLiteral("🌐 answer larger than ") + QString::number(sink.limit()) + QStringLiteral(" bytes"));
            result.failure = HttpFailure::tooLarge;
            co_return result;
        }
        // A file that could not be written gives a failure with no HttpFailure reason; its text
        // stays in the sink for the caller.
        if (!sink.ok())
            co_return result;

        qint64 status = 0;
        const Outcome outcome = outcomeOf(reply, status);
        if (outcome == Outcome::answered && isRedirect(status)) {
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!location.isEmpty()) {
                // A target may be relative and is resolved against the address of this hop, not
                // the first one: "c" answered for /a/b leads to /a/c. A redirect status without a
                // target skips this block and is returned as an answer.
                const QUrl target = url.resolved(location);
                if (hop >= kMaxRedirects || !isAllowedAddress(target) || (carriesToken && !isSameOrigin(url, target))) {
                    httpLogger().error(QStringLiteral("🌐 redirect not followed: ") + Logger::priv(loggedAddress(target)));
                    result.failure = HttpFailure::redirectRefused;
                    co_return result;
                }
                // As user agents do: a 303 becomes a GET, and so does a POST answered 301 or 302.
                if ((status == 303 && method != HttpRequestType::head)
                    || ((status == 301 || status == 302) && method == HttpRequestType::post)) {
                    // A POST answered 302 goes on as a GET, while a PUT answered 302 and anything
                    // answered 307 or 308 keep method and body. The body has to be dropped as
                    // well, since start would send it even with a GET.
                    method = HttpRequestType::get;
                    body.reset();
                }
                url = target;
                continue;
            }
        }
        result.kind = outcome == Outcome::answered ? Transfer::answered
                      : outcome == Outcome::notHttp ? Transfer::notHttp
                                                    : Transfer::failed;
        result.status = status;
        co_return result;
    }
}

// The text, headers and body are taken by value because the caller's copies may be gone when the
// task resumes. `baseHeaders` is a pointer, but is read before the first co_await, so it need not
// live beyond the call.
QCoro::Task<HttpService::Answer> HttpService::send(HttpRequestType method, QString address,
                                                   std::optional<HttpHeaders> headers, std::optional<QByteArray> body,
                                                   const HttpHeaders *baseHeaders) const
{
    const auto url = parseAddress(address);
    if (!url)
        co_return Answer{-1, {}};
    if (!isAllowedAddress(*url)) {
        httpLogger().error(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 http request invalid"));
        co_return Answer{-3, {}};
    }

    QNetworkRequest request = buildRequest(*url);
    // Base headers stand in for the JSON defaults and are not added to them: a caller that passes
    // some must include a content type if it wants one.
    if (baseHeaders && !baseHeaders->isEmpty()) {
        applyHeaders(request, *baseHeaders); // names that are empty would make a malformed request
    } else {
        request.setRawHeader("content-type", "application/json");
        request.setRawHeader("accept", "application/json, text/plain, */*");
    }
    // Applied last, so the headers of this one request win over base and default ones.
    applyHeaders(request, headers);

    const QString method_ = rawValue(method);
    httpLogger().info(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 ") + method_ + QStringLiteral(" request to ")
                  + Logger::priv(loggedAddress(*url)));
    // Masking parses and rewrites the whole body, so the work is skipped unless the text will be
    // logged.
    if (httpLogger().isDebugEnabled()) {
        httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 headers: ")
                       + Logger::priv(maskedHeaders(headerList(request))));
        if (body) {
            if (const auto text = utf8Text(*body))
                httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 body: ") + Logger::priv(maskedBody(*text)));
        }
    }

    // The sink lives in this coroutine's frame, which outlasts the awaited transfer that writes to
    // it by reference.
    BodySink sink(answerLimit());
    const Transfer done = co_await transfer(method, *url, request, body, sink, requestDeadlineMs());
    switch (done.kind) {
    case Transfer::failed:
        httpLogger().error(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 http request failed"));
        co_return Answer{-2, {}, done.failure};
    case Transfer::notHttp:
        httpLogger().error(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 http request invalid"));
        co_return Answer{-3, {}};
    case Transfer::answered: break;
    }

    const QByteArray answer = sink.takeBytes();
    httpLogger().info(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 statuscode: ") + QString::number(done.status));
    if (httpLogger().isDebugEnabled()) {
        // An answer that is not valid UTF-8 is logged as empty text; the caller still gets its
        // bytes unchanged.
        const QString text = utf8Text(answer).value_or(QString());
        httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 response: ")
                       + Logger::priv(text.isEmpty() ? text : maskedBody(text)));
    }
    // An HTTP error is an answer too: a 404 comes back with its code and body, so callers must
    // look at the status before using the bytes.
    co_return Answer{done.status, answer};
}

// Collects the whole body in memory under the track limit, whatever is fetched. The bytes are
// absent when there was no answer, and present but empty when the answer had no body.
QCoro::Task<HttpDownload> HttpService::download(HttpRequestType method, QString address,
                                                std::optional<HttpHeaders> headers, std::optional<QByteArray> body) const
{
    const auto url = parseAddress(address);
    if (!url)
        co_return HttpDownload{-1, std::nullopt};
    if (!isAllowedAddress(*url)) {
        httpLogger().error(QStringLiteral("🌐 http download invalid"));
        co_return HttpDownload{-3, std::nullopt};
    }

    QNetworkRequest request = buildRequest(*url);
    request.setRawHeader("accept", "*/*");
    applyHeaders(request, headers);

    httpLogger().info(QStringLiteral("🌐 ") + rawValue(method) + QStringLiteral(" download to ")
                  + Logger::priv(loggedAddress(*url)));

    BodySink sink(downloadLimit(DownloadKind::track));
    const Transfer done = co_await transfer(method, *url, request, body, sink, downloadDeadlineMs());
    switch (done.kind) {
    case Transfer::failed:
        httpLogger().error(QStringLiteral("🌐 http download failed"));
        co_return HttpDownload{-2, std::nullopt, done.failure};
    case Transfer::notHttp: httpLogger().error(QStringLiteral("🌐 http download invalid")); co_return HttpDownload{-3, std::nullopt};
    case Transfer::answered: break;
    }
    QByteArray bytes = sink.takeBytes();
    httpLogger().info(QStringLiteral("🌐 downloaded ") + QString::number(bytes.size()) + QLatin1Char('b'));
    co_return HttpDownload{done.status, std::move(bytes)};
}

// The caller's file must live until the task ends. Each failing route discards it, even when no
// request was made. After an answer it is neither committed nor discarded here, because an error
// page arrives in it just like the wanted content: the caller decides by the status.
QCoro::Task<HttpFileDownload> HttpService::downloadToFile(HttpRequestType method, QString address,
                                                          platform::AtomicFile &file, qint64 maxBytes,
                                                          std::optional<HttpHeaders> headers,
                                                          std::optional<QByteArray> body) const
{
    const auto url = parseAddress(address);
    if (!url) {
        file.discard();
        co_return HttpFileDownload{-1};
    }
    if (!isAllowedAddress(*url)) {
        file.discard();
        httpLogger().error(QStringLiteral("🌐 http download invalid"));
        co_return HttpFileDownload{-3};
    }

    QNetworkRequest request = buildRequest(*url);
    request.setRawHeader("accept", "*/*");
    applyHeaders(request, headers);

    httpLogger().info(QStringLiteral("🌐 ") + rawValue(method) + QStringLiteral(" download to ")
                  + Logger::priv(loggedAddress(*url)));

    BodySink sink(maxBytes, &file);
    const Transfer done = co_await transfer(method, *url, request, body, sink, downloadDeadlineMs());
    switch (done.kind) {
    case Transfer::failed:
        file.discard();
        httpLogger().error(QStringLiteral("🌐 http download failed"));
        // The write error goes along because a failed write has no reason of its own in `failure`.
        co_return HttpFileDownload{-2, 0, done.failure, sink.writeError()};
    case Transfer::notHttp:
        file.discard();
        httpLogger().error(QStringLiteral("🌐 http download invalid"));
        co_return HttpFileDownload{-3};
    case Transfer::answered: break;
    }
    httpLogger().info(QStringLiteral("🌐 downloaded ") + QString::number(sink.size()) + QLatin1Char('b'));
    // The size covers the final answer alone, as the sink starts again from zero at each hop.
    co_return HttpFileDownload{done.status, sink.size()};
}

} // namespace sv
