#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QUrl>

#include <optional>

namespace sv {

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

    // Prepares the application's `bus` connection, claims `service` on it, and when another connection
    // owns it sends `handOver` (a call to `service`) there. An owner that answers neither this call nor an error at once is
    // reported (on standard error and in the log) as not answering.
    static Outcome start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver, Timing timing);
    static Outcome start(QDBusConnection bus, const QString &service, const QDBusMessage &handOver)
    {
        return start(std::move(bus), service, handOver, Timing{});
    }
};

} // namespace sv
