#pragma once

// The client of the application's own backend and of its file downloads. One request a call over the
// network access manager of the calling thread, logged with secrets masked; never throws and never
// judges the HTTP status. It holds no state, so a request's task may outlive the value that started it. A negative status means no answer:
//   -1 the address does not parse (nothing sent, nothing logged),
//   -2 the transfer failed (no connection, dropped connection, time-out, refused redirect),
//   -3 no HTTP answer; also every address that is neither https nor http to a loopback host, which is
//      refused without sending.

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

template<typename T>
struct HttpResponse {
    qint64 statusCode = 0;
    std::optional<T> data;
};

struct HttpDownload {
    qint64 statusCode = 0;
    std::optional<QByteArray> data;
};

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

    QCoro::Task<HttpDownload> download(HttpRequestType method, QString address,
                                       std::optional<HttpHeaders> headers = std::nullopt,
                                       std::optional<QByteArray> body = std::nullopt) const;

    // The masking applied to every logged header set and body (exposed for the callers' own logs).
    static QString maskedHeaders(const HttpHeaders &headers);
    static QString maskedBody(const QString &text);
    // The address as logged: without query, fragment and user information.
    static QString loggedAddress(const QUrl &url);

    // Whether an address may be requested at all: https anywhere, http to a loopback address only.
    static bool isAllowedAddress(const QUrl &url);

    static QNetworkAccessManager &session();

private:
    struct Answer {
        qint64 status = 0;
        QByteArray body;
    };

    QCoro::Task<Answer> send(HttpRequestType method, QString address, std::optional<HttpHeaders> headers,
                             std::optional<QByteArray> body, const HttpHeaders *baseHeaders) const;

    template<typename T>
    static HttpResponse<T> decoded(const Answer &answer)
    {
        if (answer.status < 0)
            return {answer.status, std::nullopt};
        QString error;
        std::optional<T> value = HttpDecoder<T>::decode(answer.body, &error);
        if (!value)
            logParsingError(error);
        return {answer.status, std::move(value)};
    }

    static void logParsingError(const QString &error);
};

} // namespace sv
