#pragma once

namespace sv {

// The steps the application takes once its shared objects exist, before the window shows.
class LaunchSteps {
public:
    virtual ~LaunchSteps() = default;
    // The window stays off the taskbar when the listener asked to hide it, else it comes to the front.
    virtual void applyTaskbarPresence() = 0;
    virtual void configureCrashLog() = 0;
    virtual void initializeAnalytics() = 0;
    virtual void setCrashOnExceptions() = 0;
    virtual void trackAppOpened() = 0;
    virtual void startErrorEvents() = 0;
    virtual void setUpNotifications() = 0;
};

// The steps of an ordinary termination (a quit from the window, the session's end, a signal).
class TerminationSteps {
public:
    virtual ~TerminationSteps() = default;
    virtual void endPulseSession() = 0;
    virtual void resetPulse() = 0;
    virtual void trackAppQuit() = 0;
    virtual void trackAppClosed() = 0;
    virtual void flushAnalytics() = 0;
};

// Runs the launch: taskbar presence, the crash log's configuration, analytics, the crash-on-exceptions
// setting, "app_opened", the error-event client, notifications; in that order, each once.
void runLaunchSequence(LaunchSteps &steps);
// Runs the termination: the pulse session closed and reset, "app_quit", "app_closed", analytics flushed.
void runTermination(TerminationSteps &steps);

} // namespace sv
