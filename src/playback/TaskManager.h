#pragma once

#include "platform/Clock.h"
#include "platform/Logger.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace sv {

// The one countdown: runs a task once when the given time has passed. It keeps the end date for the
// display and a pause mark the caller writes. While the mark is set the countdown is held; resume moves
// the end by the paused time and arms the task for the moved end. Everything, the task included, runs
// on the main thread.
class TaskManager final : public QObject {
    Q_OBJECT
    // The end date and the pause mark as QML reads them (invalid dates when unset).
    Q_PROPERTY(QDateTime taskEnds READ taskEndsDate NOTIFY taskEndsChanged)
    Q_PROPERTY(QDateTime pausedDate READ pausedDateValue NOTIFY pausedDateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY pausedDateChanged)
public:
    static TaskManager &shared();

    explicit TaskManager(QObject *parent = nullptr);
    ~TaskManager() override;

    // Replaces any running countdown: `task` runs once after `seconds`.
    void start(double seconds, std::function<void()> task);
    // Moves the end date by the time since the pause mark, clears the mark and re-arms the task.
    Q_INVOKABLE void resume();
    void pauseOrResume() { resume(); }
    // Cancels the countdown (main thread only; elsewhere it does nothing).
    Q_INVOKABLE void abort();
    // Sets the pause mark at the present time.
    Q_INVOKABLE void pause();

    std::optional<QDateTime> taskEnds() const { return m_taskEnds; }
    std::optional<QDateTime> pausedDate() const { return m_pausedDate; }
    // The caller's pause mark: while set, the countdown does not fire.
    void setPausedDate(std::optional<QDateTime> date);
    bool hasCurrentTask() const { return m_currentTask != nullptr; }
    QDateTime taskEndsDate() const { return m_taskEnds.value_or(QDateTime()); }
    QDateTime pausedDateValue() const { return m_pausedDate.value_or(QDateTime()); }
    bool isPaused() const { return m_pausedDate.has_value(); }

    // Seconds left for the display: to the end date from now, or from the pause mark while paused;
    // none without an end date.
    std::optional<double> secondsLeft() const;

Q_SIGNALS:
    void taskEndsChanged();
    void pausedDateChanged();

private:
    void arm();
    void fire(quint64 generation);

    const platform::Logger m_logger{"TaskManager", "background"};
    std::shared_ptr<std::function<void()>> m_currentTask;
    std::optional<QDateTime> m_taskEnds;
    std::optional<QDateTime> m_pausedDate;
    platform::Timer m_timer;
    quint64 m_generation = 0;
};

} // namespace sv
