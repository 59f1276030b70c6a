#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>

namespace sv {

namespace ServiceErrors {
Q_NAMESPACE

// Why a call to the backend or the identity service gave no result, as the screens tell it apart.
// QML reads it as ServiceErrors.SignedOut and so on (its keys start upper-case for that reason).
enum class Kind {
    SignedOut,   // no session, or the service no longer accepts it (401)
    Offline,     // no answer: no connection, a dropped or timed-out transfer, an address that is refused
    Refused,     // the service answered with an error status, or said no
    Deactivated, // the backend says the listener's account is deactivated
    BadAnswer,   // an answer that does not decode
};
Q_ENUM_NS(Kind)
} // namespace ServiceErrors

using ServiceErrorKind = ServiceErrors::Kind;

struct ServiceError {
    ServiceErrorKind kind = ServiceErrorKind::Offline;
    qint64 status = 0; // the HTTP status the service answered with; 0 when there was no answer
    QString message;   // the service's own text, when it gave one (plain text, never markup)

    static ServiceError signedOut(qint64 status = 0) { return {ServiceErrorKind::SignedOut, status, {}}; }
    static ServiceError offline() { return {ServiceErrorKind::Offline, 0, {}}; }
    static ServiceError refused(qint64 status, QString message = {})
    {
        return {ServiceErrorKind::Refused, status, std::move(message)};
    }
    static ServiceError deactivated(qint64 status, QString message = {})
    {
        return {ServiceErrorKind::Deactivated, status, std::move(message)};
    }
    static ServiceError badAnswer(qint64 status) { return {ServiceErrorKind::BadAnswer, status, {}}; }

    // The error an HTTP exchange ended with, when it ended in one: no answer (a negative status),
    // 401, any other error status, or a body that did not decode. None for a decoded success.
    static std::optional<ServiceError> fromHttp(qint64 status, bool decoded, QString message = {});

    bool operator==(const ServiceError &) const = default;
};

// The name of a kind as the logs write it: "signedOut", "offline", "refused", "deactivated",
// "badAnswer".
QString serviceErrorKindName(ServiceErrorKind kind);

// A result of a service call: the value, or the error that stands in for it. Reads like an optional
// (tests, `if (!result)`, `*result`, `result->member`), and says why when it is empty.
template<typename T>
class ServiceResult {
public:
    ServiceResult() : m_state(ServiceError{}) {} // no answer yet
    ServiceResult(T value) : m_state(std::move(value)) {}
    ServiceResult(ServiceError error) : m_state(std::move(error)) {}

    bool has_value() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return has_value(); }

    const T &value() const & { return std::get<T>(m_state); }
    T &value() & { return std::get<T>(m_state); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    // The error; only when there is no value.
    const ServiceError &error() const { return std::get<ServiceError>(m_state); }
    std::optional<ServiceError> errorIfAny() const
    {
        return has_value() ? std::nullopt : std::optional<ServiceError>(error());
    }

    std::optional<T> toOptional() const { return has_value() ? std::optional<T>(value()) : std::nullopt; }
    // The value, or `fallback` when there is none.
    T value_or(T fallback) const { return has_value() ? value() : std::move(fallback); }

    bool operator==(const ServiceResult &) const = default;

private:
    std::variant<T, ServiceError> m_state;
};

// The result of a call that has no value to give: done, or the error that stopped it.
template<>
class ServiceResult<void> {
public:
    static ServiceResult done()
    {
        ServiceResult result;
        result.m_error.reset();
        return result;
    }
    ServiceResult() : m_error(ServiceError{}) {} // no answer yet
    ServiceResult(ServiceError error) : m_error(std::move(error)) {}

    bool has_value() const { return !m_error.has_value(); }
    explicit operator bool() const { return has_value(); }

    // The error; only when the call was not done.
    const ServiceError &error() const { return m_error.value(); }
    const std::optional<ServiceError> &errorIfAny() const { return m_error; }

    bool operator==(const ServiceResult &) const = default;

private:
    std::optional<ServiceError> m_error;
};

} // namespace sv
