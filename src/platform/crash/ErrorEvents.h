#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QNetworkAccessManager;

namespace sv::platform::crash {

struct ErrorEventUser {
    QString id;
};

// What an event carries besides its message or error: the user and the tags.
class Scope {
public:
    void setUser(const ErrorEventUser &user) { m_user = user; }
    void setTag(const QString &key, const QString &value) { m_tags.insert(key, value); }
    const std::optional<ErrorEventUser> &user() const { return m_user; }
    const QMap<QString, QString> &tags() const { return m_tags; }

private:
    std::optional<ErrorEventUser> m_user;
    QMap<QString, QString> m_tags;
};

// An error value as it is reported: its domain, code and description.
struct ErrorValue {
    QString domain;
    qint64 code = 0;
    QString description;
};

struct ErrorEventOptions {
    // The client address: scheme://[key@]host[:port][/prefix]/<numeric project id>. Events go to
    // <scheme>://host[:port][/prefix]/api/<project id>/events.
    QString dsn;
    QString key; // used when the address carries none; never logged
    double appHangTimeoutInterval = 3.0; // seconds the main thread may be blocked before a hang is reported
    bool enableAppHangTracking = true;
    bool sendDefaultPii = false; // attach the scope's user to events
    QString release;             // the application version, when known

    // The address and the key from the build settings ("errors/endpoint", "errors/key").
    static ErrorEventOptions fromSettings();
};

// Watches the main thread's event loop from its own thread on a steady clock: the loop is busy from
// the moment it wakes until it is about to block again, and a busy spell of `timeout` is reported once.
// A loop that sleeps in its poll is not hanging, so nothing wakes the main thread to prove it is alive,
// and the watchdog itself sleeps until the busy spell could reach the timeout.
class HangWatchdog {
public:
    HangWatchdog(std::chrono::milliseconds timeout, std::function<void(std::chrono::milliseconds)> onHang);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

    // The watched loop woke (a busy spell starts) or is about to block (it ends).
    void loopAwake();
    void loopIdle();

private:
    void run();
    static qint64 nowNs();

    const std::chrono::milliseconds m_timeout;
    std::function<void(std::chrono::milliseconds)> m_onHang;
    std::atomic<qint64> m_busySinceNs; // 0 while the loop sleeps
    std::atomic<bool> m_reported{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// The error event client: captures messages and errors as JSON events with a scope, and watches the
// main thread for hangs. Capturing works from any thread; the object lives on the main thread, which
// sends the events.
class ErrorEventClient : public QObject {
    Q_OBJECT
public:
    static ErrorEventClient &shared();

    explicit ErrorEventClient(QObject *parent = nullptr);
    ~ErrorEventClient() override;

    // Starts the client; false (and the client stays off) when the address is unusable.
    bool start(const std::function<void(ErrorEventOptions &)> &configureOptions);
    bool start(const ErrorEventOptions &options);
    void close();
    bool isEnabled() const;

    void captureMessage(const QString &message, const std::function<void(Scope &)> &configureScope = {});
    void captureError(const ErrorValue &error, const std::function<void(Scope &)> &configureScope = {});

    // Events handed to the network and not yet answered.
    int inFlight() const { return m_inFlight; }

Q_SIGNALS:
    void eventSent(bool accepted);

private:
    QJsonObject baseEvent(const QString &level) const;
    void applyScope(QJsonObject &event, const std::function<void(Scope &)> &configureScope) const;
    void enqueue(QJsonObject event);
    void send(const QJsonObject &event);
    void reportHang(std::chrono::milliseconds timeout);

    mutable std::mutex m_mutex;
    bool m_enabled = false;
    ErrorEventOptions m_options;
    QUrl m_endpoint;
    QString m_key;

    // Main thread only.
    QNetworkAccessManager *m_network = nullptr;
    QList<QMetaObject::Connection> m_loopWatch;
    std::unique_ptr<HangWatchdog> m_watchdog;
    int m_inFlight = 0;
};

} // namespace sv::platform::crash
