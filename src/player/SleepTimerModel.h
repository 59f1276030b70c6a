#pragma once

#include "platform/Clock.h"
#include "services/telemetry/AnalyticManager.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace sv {

class MusicManager;
class TaskManager;

// The sleep timer of the player screen: its length, the countdown the panel and the bottom bar show,
// the 0.1 s ticker, and the start, pause or continue, cancel and end of the timer through the
// playback manager's sleep stop and the task manager's countdown. Owned by the player screen's model;
// outlives the timer panel. Main thread only.
class SleepTimerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen's model owns its sleep timer.")
    Q_PROPERTY(double timerTime READ timerTime WRITE setTimerTime NOTIFY timerChanged)
    Q_PROPERTY(QVariant countdownTimer READ countdownTimerValue NOTIFY timerChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY timerChanged)
    Q_PROPERTY(double timerTick READ timerTick NOTIFY timerChanged)
    Q_PROPERTY(bool isPausedTimer READ isPausedTimer NOTIFY timerChanged)

public:
    static constexpr int kTickerIntervalMs = 100;

    SleepTimerModel(MusicManager &player, TaskManager &scheduler, AnalyticManager analytics,
                    QObject *parent = nullptr);
    ~SleepTimerModel() override;

    double timerTime() const { return m_timerTime; }
    // Stores the value and applies it: another value than -1 arms the sleep stop; -1 stops the
    // ticker, drops the sleep stop and clears the countdown.
    void setTimerTime(double value);
    std::optional<double> countdownTimer() const { return m_countdownTimer; }
    QVariant countdownTimerValue() const;
    QString countdownText() const;
    double timerTick() const { return m_timerTick; }
    bool isPausedTimer() const { return m_isPausedTimer; }
    bool isTicking() const { return m_ticker.isActive(); }

    // The panel's actions.
    Q_INVOKABLE void startSleepTimer(double seconds);
    Q_INVOKABLE void cancelSleepTimer();
    Q_INVOKABLE void pauseOrContinueSleepTimer();
    Q_INVOKABLE void startCountdownTicker();
    Q_INVOKABLE void togglePausedTimer();
    // A timer panel came into view or left it (each panel made reports both, once).
    Q_INVOKABLE void panelAppeared();
    Q_INVOKABLE void panelDisappeared();
    void countdownTick();
    // Every early end of the timer (stop, a later play, the play/stop hotkey): the countdown goes
    // too, so no completion is reported later.
    void endTimerEarly();

    // The display of the timer: whole seconds, clamped at 0.
    static QString durationText(double seconds);

Q_SIGNALS:
    void timerChanged();

private:
    void timerFinished();
    void applyTimerTime();
    void updateCountdown();

    MusicManager &m_player;
    TaskManager &m_scheduler;
    AnalyticManager m_analytics;
    platform::Timer m_ticker;

    double m_timerTime = 0;
    std::optional<double> m_countdownTimer;
    double m_timerTick = 0;
    bool m_isPausedTimer = false;
};

} // namespace sv
