#include "app/shell/LaunchSequence.h"

namespace sv {

void runLaunchSequence(LaunchSteps &steps)
{
    steps.applyTaskbarPresence();
    steps.configureCrashLog();
    steps.initializeAnalytics();
    steps.setCrashOnExceptions();
    steps.trackAppOpened();
    steps.startErrorEvents();
    steps.setUpNotifications();
}

void runTermination(TerminationSteps &steps)
{
    steps.endPulseSession();
    steps.resetPulse();
    steps.trackAppQuit();
    steps.trackAppClosed();
    steps.flushAnalytics();
}

} // namespace sv
