#pragma once

#include <QString>

namespace sv::audio {

// Where the players report the failures they survive (an item that cannot play). The application
// installs one that forwards to crash reporting; tests install a recording fake.
class PlayerFailureReporter {
public:
    virtual ~PlayerFailureReporter() = default;
    // A failure described by a text (crash reporting's log report).
    virtual void log(const QString &message) = 0;

    // The process-wide reporter used by players that have none of their own; none at start.
    static PlayerFailureReporter *shared();
    static void setShared(PlayerFailureReporter *reporter);
};

} // namespace sv::audio
