#include "playback/ActionQueue.h"

#include "platform/Installed.h"

#include "core/NotificationNames.h"
#include "platform/Logger.h"
#include "platform/NotificationCenter.h"

namespace sv {

namespace {
const platform::Logger &log()
{
    static const platform::Logger logger("com.sonvale", "ActionChainManager");
    return logger;
}
} // namespace

void NotifyingAction::execute() { platform::NotificationCenter::defaultCenter().post(m_notification); }

ShowOnboardingAction::ShowOnboardingAction(QString id)
    : NotifyingAction(std::move(id), NotificationName::showOnboardingAction)
{
}

ShowMainPlayerAndPlayAction::ShowMainPlayerAndPlayAction(QString id)
    : NotifyingAction(std::move(id), NotificationName::showMainPlayerAndPlayAction)
{
}

ShowTooltipAction::ShowTooltipAction(QString id) : NotifyingAction(std::move(id), NotificationName::showTooltipAction) {}

SVActionQueueService &SVActionQueueService::shared() { return platform::Installed<SVActionQueueService>::get(); }

void SVActionQueueService::add(std::shared_ptr<SVAction> action)
{
    if (!action)
        return;
    const QString id = action->id();
    for (const auto &queued : m_actionsQueue) {
        if (queued->id() == id)
            return;
    }
    m_actionsQueue.append(std::move(action));
    log().debug(QStringLiteral("👻 Action with id: %1 added.").arg(id));
}

void SVActionQueueService::executeNext()
{
    if (m_actionsQueue.isEmpty()) {
        log().debug(QStringLiteral("All actions completed."));
        m_currentAction.reset();
        return;
    }
    auto action = m_actionsQueue.first();
    m_currentAction = action;
    action->execute();
    log().debug(QStringLiteral("👻 Action with id: %1 executed.").arg(action->id()));
}

void SVActionQueueService::remove(const QString &id)
{
    const bool queued = std::any_of(m_actionsQueue.cbegin(), m_actionsQueue.cend(),
                                    [&](const auto &action) { return action->id() == id; });
    if (!queued)
        return;
    log().debug(QStringLiteral("👻 Action with id: %1 removed.").arg(id));
    m_currentAction.reset();
    m_actionsQueue.removeIf([&](const auto &action) { return action->id() == id; });
}

void SVActionQueueService::clear()
{
    m_actionsQueue.clear();
    m_currentAction.reset();
}

} // namespace sv
