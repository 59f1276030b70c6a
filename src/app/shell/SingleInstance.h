#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <optional>

namespace sv {

// What later launches hand the running instance over the bus: a sign-in redirect (the sign-in's
// OpenUrl), an activation or one of the launcher's actions (org.freedesktop.Application). It is on the
// bus before the application's name is claimed and answers every call at once from a thread of its
// own, so a launch is taken over from the moment this instance owns the name, however long the rest of
// its start takes. What it took is kept, in order, until the shell is ready to act on it.
class HandOverInbox final : public QDBusVirtualObject {
    Q_OBJECT
public:
    struct HandOver {
        enum class Kind { redirect, activate, action };
        Kind kind = Kind::activate;
        QString text; // the address, or the action's name

        friend bool operator==(const HandOver &, const HandOver &) = default;
    };
    using Receiver = std::function<void(const HandOver &)>;

    HandOverInbox();
    ~HandOverInbox() override;

    // Puts the application's object and the sign-in's on `bus`; false when it is not connected or the
    // paths are taken.
    bool registerOn(QDBusConnection bus);
    // From now on each hand-over reaches `receiver` on this (the main) thread, on a later turn, those
    // taken before first. An empty receiver stops the delivery: what comes then is answered and dropped.
    void deliverTo(Receiver receiver);

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString introspect(const QString &path) const override;

private:
    void take(const HandOver &handOver);
    void post(const HandOver &handOver);

    QThread m_thread;
    QObject m_main; // the main thread's side: delivery runs in its turns
    QDBusConnection m_bus{QString()};
    bool m_registered = false;
    QMutex m_mutex;
    bool m_delivering = false; // guarded by m_mutex
    QList<HandOver> m_kept;    // guarded by m_mutex
    Receiver m_receiver;       // main thread
};

// One running instance per session. A launch first asks the session bus for the application's name:
// the one that gets it is the instance; a launch that finds the name owned hands its action over to the
// owner (a sign-in redirect, a launcher action, or a plain raise) and ends. Of two launches at the same
// moment exactly one gets the name. Without a session bus there is nobody to ask: the launch runs alone.
class SingleInstance {
public:
    enum class Outcome {
        instance,   // this launch owns the name
        alone,      // no session bus (or it refused the claim): run without the check
        handedOver, // the running instance took the action: end with success
        noAnswer,   // the name is owned but its owner did not take the action: end with a failure
    };

    struct Timing {
        int answerMs = 5000; // how long one call waits for its answer
        // How long an owner that has the name but not yet its objects (it is starting) is waited for.
        int startMs = 15000;
        int retryMs = 100;
    };

    // The call that hands this launch over to the application's name: the redirect when there is one,
    // else the launcher action, else a raise.
    static QDBusMessage handOverCall(const std::optional<QUrl> &redirect, const QString &action);

    // The connection the instance's name and its inbox live on: a session bus connection of its own,
    // whose calls are delivered from the start rather than once the main thread's event loop runs (as
    // the toolkit does for its default one).
    static QDBusConnection connection();

    // Prepares the application's `bus` connection, puts `inbox` (when given) on it, claims `service`,
    // and when another connection owns it sends `handOver` (a call to `service`) there. An owner that
    // answers neither this call nor an error in time is reported (on standard error and in the log) as
    // not answering.
    static Outcome start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver, Timing timing,
                         HandOverInbox *inbox = nullptr);
    static Outcome start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver,
                         HandOverInbox *inbox = nullptr)
    {
        return start(std::move(bus), service, handOver, Timing{}, inbox);
    }
};

} // namespace sv
