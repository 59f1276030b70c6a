#pragma once

#include "services/telemetry/AnalyticsClient.h"

#include <QString>

#include <optional>

namespace sv {

// The pulse loops' artist; its raw value is sent as the "artist" property.
enum class PulseArtist { lunebrook };
QString rawValue(PulseArtist artist);

// One event of the closed analytics vocabulary: its name and its properties (none, or texts and
// numbers). Payload-free events convert from `AnalyticEvent::Simple`; events with a payload are made
// by the factories below.
class AnalyticEvent {
public:
    // Payload-free events, in vocabulary order. Only pulseStop and pulseStarted carry a property
    // ("artist"); the others carry none at all. contactSupport (the account menu) and
    // helpContactSupport (the help screen) send the same name.
    enum Simple {
        appOpened,
        appClosed,
        appOnBg,
        signupAttempt,
        login,
        logout,
        refreshAuto,
        accountDelete,
        appOnScreen,
        sideMenuOpened,
        sideMenuClosed,
        connectionProblem,
        connectionRestored,
        contactSupport,
        layersOpened,
        layersClosed,
        mixerOpened,
        mixerClosed,
        timerOpened,
        timerClosed,
        locationClicked,
        launchOnStartupEnabled,
        launchOnStartupDisabled,
        mainVolChange,
        play,
        pause,
        refresh,
        timerContinued,
        timerFinished,
        timerPaused,
        timerCanceled,
        timerStarted,
        trayClicked,
        userRefreshModal,
        resetPasswordDone,
        changeLanguageClicked,
        onboardingWizardClicked,
        writeAReview,
        reportABug,
        suggestAnIdea,
        helpCenter,
        followUs,
        helpContactSupport,
        termsOfService,
        privacyPolicy,
        resetCache,
        enteredSleep,
        wokeUp,
        refreshAfterPlayerFailed,
        appQuit,
        pulseIconClicked,
        pulseStop,
        pulseStarted,
    };
    static constexpr int kSimpleCount = pulseStarted + 1;

    AnalyticEvent(Simple event); // NOLINT(google-explicit-constructor): events read as values

    // The selected layer ids joined by ", ".
    static AnalyticEvent layerChanged(const QString &value);
    // The decimal id of the downloaded layer.
    static AnalyticEvent layerDownloaded(const QString &value);
    // The decimal id of the layer whose volume changed.
    static AnalyticEvent layerVolChange(const QString &value);
    static AnalyticEvent layerInfoClicked(const QString &value);
    // "c" with the metric system, "f" otherwise.
    static AnalyticEvent tempUnits(bool usesMetricSystem);
    // The weather sound in use and the stored weather text.
    static AnalyticEvent weatherVolChange(const QString &value, const QString &condition);
    // The current locale's language code and the system's first preferred language.
    static AnalyticEvent changeLanguage(const QString &value, const QString &locale);
    // One listening session of a pulse loop; times are seconds since 1970.
    static AnalyticEvent pulseActivity(double secPlayed, PulseArtist artist, const QString &pulseName,
                                       double startTime, double stopTime, double lastVol, const QString &speed);
    // The pulse volume, the preset's title ("A" to "I") and the speed's file name ("pulse_3_67_320").
    static AnalyticEvent pulseVolChanged(double value, const QString &type, const QString &speed,
                                         PulseArtist artist = PulseArtist::lunebrook);
    static AnalyticEvent pulseTypeChanged(const QString &value, PulseArtist artist = PulseArtist::lunebrook);
    static AnalyticEvent pulseSpeedChanged(const QString &value, const QString &type,
                                           PulseArtist artist = PulseArtist::lunebrook);

    const QString &name() const { return m_name; }
    const std::optional<AnalyticProperties> &properties() const { return m_properties; }

private:
    AnalyticEvent(QString name, std::optional<AnalyticProperties> properties);

    QString m_name;
    std::optional<AnalyticProperties> m_properties;
};

} // namespace sv
