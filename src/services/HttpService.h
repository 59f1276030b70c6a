#pragma once

// The client of the application's own backend and of its file downloads. One request a call over the
// network access manager of the calling thread, logged with secrets masked; never throws and never
// judges the HTTP status: every HTTP answer comes back with its own status and body. It holds no
// state, so a request's task may outlive the value that started it. A negative status means no answer:
//   -1 the address does not parse (nothing sent, nothing logged),
//   -2 the transfer failed (no connection, dropped connection, idle time-out, the call's overall
//      deadline, an answer larger than its limit, a redirect not followed),
//   -3 no HTTP answer; also every address that is neither https nor http to a loopback host, which is
//      refused without sending.
// Redirects are followed only to addresses that pass the same rule, and a call that carries an
// "authorization" header follows none that changes the scheme, the host or the port.

#include "platform/Logger.h"
#include "services/JsonDecoding.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace sv::platform {
class AtomicFile;
}

namespace sv {

enum class HttpRequestType { get, post, put, patch, delete_, options, head };

inline constexpr HttpRequestType kAllHttpRequestTypes[] = {
    HttpRequestType::get,     HttpRequestType::post,    HttpRequestType::put,  HttpRequestType::patch,
    HttpRequestType::delete_, HttpRequestType::options, HttpRequestType::head,
};

QString rawValue(HttpRequestType type);
// Exactly the seven method texts, letter case included.
std::optional<HttpRequestType> httpRequestTypeFromRaw(const QString &text);

// Header name and value pairs, applied in their order.
using HttpHeaders = QList<std::pair<QString, QString>>;

// Why a call that was sent ended without an answer, where it is more than a transport failure.
enum class HttpFailure {
    none,
    tooLarge,        // the answer grew past its limit; nothing of it is kept
    deadline,        // no complete answer within the call's overall deadline
    redirectRefused, // a redirect to an address the call may not follow
};

template<typename T>
struct HttpResponse {
    qint64 statusCode = 0;
    std::optional<T> data;
    HttpFailure failure = HttpFailure::none;
};

struct HttpDownload {
    qint64 statusCode = 0;
    std::optional<QByteArray> data;
    HttpFailure failure = HttpFailure::none;
};

// A download streamed to a file: the status, and how many bytes of the body the file holds.
struct HttpFileDownload {
    qint64 statusCode = 0;
    qint64 size = 0;
    HttpFailure failure = HttpFailure::none;
    QString writeError = {}; // the file could not be written
};

// The kinds of file the application downloads, each with a limit of its own.
enum class DownloadKind { track, layerAudio, image };

// How an answer body becomes a T: JSON text decoded by T::decode, or any JSON document.
template<typename T>
struct HttpDecoder {
    static std::optional<T> decode(const QByteArray &body, QString *error)
    {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
            return std::nullopt;
        }
        const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        return T::decode(root, error);
    }
};

template<>
struct HttpDecoder<QJsonDocument> {
    static std::optional<QJsonDocument> decode(const QByteArray &body, QString *error)
    {
        QJsonParseError parseError{};
        QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            *error = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
            return std::nullopt;
        }
        return document;
    }
};

class HttpService {
public:
    HttpService();

    template<typename T>
    QCoro::Task<HttpResponse<T>> request(HttpRequestType method, QString address,
                                         std::optional<HttpHeaders> headers = std::nullopt,
                                         std::optional<QByteArray> body = std::nullopt) const
    {
        const Answer answer = co_await send(method, address, headers, body, nullptr);
        co_return decoded<T>(answer);
    }

    // Like request, with a caller-given base header set in place of the two default headers (the defaults
    // apply when it is empty).
    template<typename T>
    QCoro::Task<HttpResponse<T>> requestRaw(HttpRequestType method, QString address, std::optional<HttpHeaders> headers,
                                            std::optional<QByteArray> body, HttpHeaders baseHeaders) const
    {
        const Answer answer = co_await send(method, address, headers, body, &baseHeaders);
        co_return decoded<T>(answer);
    }

    // The answer's body in memory, whatever the status, up to the largest download limit.
    QCoro::Task<HttpDownload> download(HttpRequestType method, QString address,
                                       std::optional<HttpHeaders> headers = std::nullopt,
                                       std::optional<QByteArray> body = std::nullopt) const;

    // Like download, with the body streamed into `file` (opened here) in chunks as it arrives, never
    // more than `maxBytes`. The file is left uncommitted for the caller, who judges the status and
    // commits it or lets it go; when the call fails (a negative status) it is already discarded.
    QCoro::Task<HttpFileDownload> downloadToFile(HttpRequestType method, QString address, platform::AtomicFile &file,
                                                 qint64 maxBytes, std::optional<HttpHeaders> headers = std::nullopt,
                                                 std::optional<QByteArray> body = std::nullopt) const;

    // Limits, from the build settings: the body of an answer to request (JSON), the body of a
    // download of each kind, and the overall time of a request and of a download (redirects included),
    // besides the idle time-out that each transfer has.
    static qint64 answerLimit();
    static qint64 downloadLimit(DownloadKind kind);
    static int requestDeadlineMs();
    static int downloadDeadlineMs();

    // The masking applied to every logged header set and body (exposed for the callers' own logs).
    static QString maskedHeaders(const HttpHeaders &headers);
    static QString maskedBody(const QString &text);
    // The address as logged: without query, fragment and user information.
    static QString loggedAddress(const QUrl &url);

    // Whether an address may be requested at all: https anywhere, http to a loopback address only.
    static bool isAllowedAddress(const QUrl &url);

    static QNetworkAccessManager &session();

    // What Qt may hold of an answer before it is read out: the rest waits in the socket.
    static constexpr qint64 kReadBufferSize = 256 * 1024;
    // Bounds what `reply` holds of its answer in memory to kReadBufferSize beyond what was read out of
    // it, from its start to its end.
    static void boundReadBuffer(QNetworkReply *reply);

private:
    struct Answer {
        qint64 status = 0;
        QByteArray body;
        HttpFailure failure = HttpFailure::none;
    };
    class BodySink;
    struct Transfer;

    QCoro::Task<Transfer> transfer(HttpRequestType method, QUrl url, QNetworkRequest request,
                                   std::optional<QByteArray> body, BodySink &sink, int deadlineMs) const;

    QCoro::Task<Answer> send(HttpRequestType method, QString address, std::optional<HttpHeaders> headers,
                             std::optional<QByteArray> body, const HttpHeaders *baseHeaders) const;

    template<typename T>
    static HttpResponse<T> decoded(const Answer &answer)
    {
        if (answer.status < 0)
            return {answer.status, std::nullopt, answer.failure};
        QString error;
        std::optional<T> value = HttpDecoder<T>::decode(answer.body, &error);
        if (!value)
            logParsingError(error);
        return {answer.status, std::move(value), HttpFailure::none};
    }

    static void logParsingError(const QString &error);
};

} // namespace sv
