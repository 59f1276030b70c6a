#pragma once

#include <QString>

namespace sv {

// Every notification name the application posts on the default notification centre.
struct NotificationName {
    static inline const QString weatherSyncToggleChanged = QStringLiteral("weather sync toggle is changed");
    static inline const QString newSongFetched = QStringLiteral("new song is fetched");
    static inline const QString soundscapeVolumeChanged = QStringLiteral("soundscape volume is changed");
    static inline const QString layerVolumeChanged = QStringLiteral("layer volume is changed");
    static inline const QString weatherVolumeChanged = QStringLiteral("weather volume is changed");
    static inline const QString openCloseMixerShortcut = QStringLiteral("open close mixer keyboard shortcut");
    static inline const QString openCloseTimerShortcut = QStringLiteral("open close timer keyboard shortcut");
    static inline const QString openCloseLayersShortcut = QStringLiteral("open close layers keyboard shortcut");
    static inline const QString onboardingClosedByDoItLaterTapped = QStringLiteral("onboardingClosedByDoItLaterTapped");
    static inline const QString showOnboardingAction = QStringLiteral("show onboarding action");
    static inline const QString showMainPlayerAndPlayAction = QStringLiteral("show main player and play action");
    static inline const QString showTooltipAction = QStringLiteral("show tooltip action");
    static inline const QString userIsDeactivated = QStringLiteral("user is deactivated");
    static inline const QString refreshSonvale = QStringLiteral("refresh sonvale");
    static inline const QString systemRefreshSonvale = QStringLiteral("system refresh sonvale");
    static inline const QString systemStopRefreshSonvale = QStringLiteral("system stop refresh sonvale");
    static inline const QString connectivityIssue = QStringLiteral("connectivity issue");
    static inline const QString stopPlayPlayerHotkey = QStringLiteral("stop play player hotkey");
};

} // namespace sv
