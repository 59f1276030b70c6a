#include "services/HttpService.h"

#include "platform/NetworkAccess.h"

#include "platform/BuildSettings.h"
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

constexpr int kDefaultTimeoutMs = 60000;

// The client keeps no state of its own: a request's task may outlive the value that started it.
const Logger &httpLogger()
{
    static const Logger logger("HttpService", "network");
    return logger;
}

int timeoutMs()
{
    const int ms = platform::BuildSettings::instance().intValue(QStringLiteral("backend/timeoutMs"), kDefaultTimeoutMs);
    return ms > 0 ? ms : kDefaultTimeoutMs;
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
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
    return names.contains(name) || name.contains(QLatin1String("token"), Qt::CaseInsensitive);
}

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
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied);
}

QNetworkRequest buildRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Every redirect target must pass the same address rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void applyHeaders(QNetworkRequest &request, const std::optional<HttpHeaders> &headers)
{
    if (!headers)
        return;
    for (const auto &[name, value] : *headers) {
        if (!name.isEmpty())
            request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
}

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
    const QByteArray verb = rawValue(method).toLatin1();
    // A method that carries content sends "content-length: 0" when there is no body, as user agents do.
    const bool carriesContent = method == HttpRequestType::post || method == HttpRequestType::put
                                || method == HttpRequestType::patch;
    QNetworkReply *reply = body              ? nam.sendCustomRequest(request, verb, *body)
                           : carriesContent ? nam.sendCustomRequest(request, verb, QByteArray())
                                            : nam.sendCustomRequest(request, verb);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (HttpService::isAllowedAddress(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    return reply;
}

enum class Outcome { answered, failed, notHttp };

Outcome outcomeOf(QNetworkReply *reply, qint64 &status)
{
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()))
        return Outcome::failed;
    if (!code.isValid())
        return reply->error() == QNetworkReply::NoError ? Outcome::notHttp : Outcome::failed;
    status = code.toLongLong();
    return Outcome::answered;
}

// The parsed address, or nothing when the text is not an absolute address.
std::optional<QUrl> parseAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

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
    for (const auto type : kAllHttpRequestTypes) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

HttpService::HttpService() = default;

QNetworkAccessManager &HttpService::session() { return platform::networkAccess(); }

bool HttpService::isAllowedAddress(const QUrl &url) { return platform::isPermittedRemoteAddress(url); }

QString HttpService::loggedAddress(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString HttpService::maskedHeaders(const HttpHeaders &headers)
{
    QStringList pairs;
    for (const auto &[name, value] : headers) {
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
        const QJsonValue value = masked(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
        const QJsonDocument out = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(out.toJson(QJsonDocument::Compact));
    }
    // Not JSON (a cut or malformed body): mask whatever looks like a secret member.
    static const QRegularExpression member(
        QStringLiteral(R"re(("(?:password|old_password|new_password|access_token|code|[^"]*token[^"]*)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^,}\]\s]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(member, QStringLiteral("\\1\"***\""));
    return result;
}

void HttpService::logParsingError(const QString &error)
{
    httpLogger().error(QStringLiteral("🌐 parsing error: ") + Logger::priv(error));
}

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
    if (baseHeaders && !baseHeaders->isEmpty()) {
        applyHeaders(request, *baseHeaders); // names that are empty would make a malformed request
    } else {
        request.setRawHeader("content-type", "application/json");
        request.setRawHeader("accept", "application/json, text/plain, */*");
    }
    applyHeaders(request, headers);

    const QString method_ = rawValue(method);
    httpLogger().info(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 ") + method_ + QStringLiteral(" request to ")
                  + Logger::priv(loggedAddress(*url)));
    if (httpLogger().isDebugEnabled()) {
        httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 headers: ")
                       + Logger::priv(maskedHeaders(headerList(request))));
        if (body) {
            if (const auto text = utf8Text(*body))
                httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 body: ") + Logger::priv(maskedBody(*text)));
        }
    }

    QNetworkReply *reply = start(request, method, body);
    co_await reply;
    reply->deleteLater();

    qint64 status = 0;
    switch (outcomeOf(reply, status)) {
    case Outcome::failed:
        httpLogger().error(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 http request failed"));
        co_return Answer{-2, {}};
    case Outcome::notHttp:
        httpLogger().error(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 http request invalid"));
        co_return Answer{-3, {}};
    case Outcome::answered: break;
    }

    const QByteArray answer = reply->readAll();
    httpLogger().info(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 statuscode: ") + QString::number(status));
    if (httpLogger().isDebugEnabled()) {
        const QString text = utf8Text(answer).value_or(QString());
        httpLogger().debug(QLatin1Char('[') + timeText() + QStringLiteral("]🌐 response: ")
                       + Logger::priv(text.isEmpty() ? text : maskedBody(text)));
    }
    co_return Answer{status, answer};
}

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

    QNetworkReply *reply = start(request, method, body);
    co_await reply;
    reply->deleteLater();

    qint64 status = 0;
    switch (outcomeOf(reply, status)) {
    case Outcome::failed: httpLogger().error(QStringLiteral("🌐 http download failed")); co_return HttpDownload{-2, std::nullopt};
    case Outcome::notHttp:
        httpLogger().error(QStringLiteral("🌐 http download invalid"));
        co_return HttpDownload{-3, std::nullopt};
    case Outcome::answered: break;
    }
    QByteArray bytes = reply->readAll();
    httpLogger().info(QStringLiteral("🌐 downloaded ") + QString::number(bytes.size()) + QLatin1Char('b'));
    co_return HttpDownload{status, std::move(bytes)};
}

} // namespace sv
