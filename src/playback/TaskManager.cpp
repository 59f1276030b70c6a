#include "playback/TaskManager.h"

#include "platform/Installed.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <limits>

namespace sv {

namespace {

QDateTime now() { return platform::Clock::instance().now(); }

} // namespace

TaskManager &TaskManager::shared() { return platform::Installed<TaskManager>::get(); }

TaskManager::TaskManager(QObject *parent) : QObject(parent) {}

TaskManager::~TaskManager() = default;

void TaskManager::start(double seconds, std::function<void()> task)
{
    if (m_currentTask)
        abort();
    ++m_generation;
    m_currentTask = std::make_shared<std::function<void()>>(std::move(task));
    m_taskEnds = now().addMSecs(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
    // A new countdown runs; a mark left from an earlier one would hold it.
    m_pausedDate.reset();
    m_logger.info(QStringLiteral("Starting countdown task..."));
    Q_EMIT taskEndsChanged();
    Q_EMIT pausedDateChanged();
    arm();
}

void TaskManager::arm()
{
    m_timer.stop();
    if (!m_currentTask || !m_taskEnds || m_pausedDate)
        return;
    const qint64 delay = std::max<qint64>(0, now().msecsTo(*m_taskEnds));
    const quint64 generation = m_generation;
    m_timer.startOnce(int(std::min<qint64>(delay, std::numeric_limits<int>::max())),
                      [this, generation] { fire(generation); });
}

void TaskManager::fire(quint64 generation)
{
    if (generation != m_generation || !m_currentTask)
        return;
    m_logger.info(QStringLiteral("Time has passed, executing task."));
    const auto task = m_currentTask; // kept while it runs, even if it starts another countdown
    if (*task)
        (*task)();
    if (generation != m_generation)
        return; // the task started a new countdown
    m_currentTask.reset();
    m_taskEnds.reset();
    m_pausedDate.reset();
    Q_EMIT taskEndsChanged();
    Q_EMIT pausedDateChanged();
}

void TaskManager::setPausedDate(std::optional<QDateTime> date)
{
    m_pausedDate = std::move(date);
    Q_EMIT pausedDateChanged();
    arm(); // held while marked, armed again for the end date when the mark is cleared
}

void TaskManager::resume()
{
    if (!m_pausedDate || !m_taskEnds)
        return;
    m_taskEnds = m_taskEnds->addMSecs(m_pausedDate->msecsTo(now()));
    m_pausedDate.reset();
    Q_EMIT taskEndsChanged();
    Q_EMIT pausedDateChanged();
    arm();
}

void TaskManager::abort()
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!m_currentTask) {
        m_logger.error(QStringLiteral("Nothing to abort."));
        return;
    }
    ++m_generation;
    m_timer.stop();
    m_currentTask.reset();
    m_taskEnds.reset();
    Q_EMIT taskEndsChanged();
    m_logger.info(QStringLiteral("Task will be aborted..."));
}

std::optional<double> TaskManager::secondsLeft() const
{
    if (!m_taskEnds)
        return std::nullopt;
    const QDateTime from = m_pausedDate ? *m_pausedDate : now();
    return double(from.msecsTo(*m_taskEnds)) / 1000.0;
}

void TaskManager::pause() { setPausedDate(platform::Clock::instance().now()); }

} // namespace sv
