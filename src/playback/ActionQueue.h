#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace sv {

// A start-up action: an id, and an execution that posts the action's notification.
class SVAction {
public:
    virtual ~SVAction() = default;
    virtual QString id() const = 0;
    virtual void execute() = 0;
};

// An action whose execution only posts `notification`.
class NotifyingAction : public SVAction {
public:
    NotifyingAction(QString id, QString notification) : m_id(std::move(id)), m_notification(std::move(notification)) {}
    QString id() const override { return m_id; }
    void execute() override;

private:
    QString m_id;
    QString m_notification;
};

class ShowOnboardingAction final : public NotifyingAction {
public:
    explicit ShowOnboardingAction(QString id = QStringLiteral("showOnboarding"));
};

class ShowMainPlayerAndPlayAction final : public NotifyingAction {
public:
    explicit ShowMainPlayerAndPlayAction(QString id = QStringLiteral("showMainPlayerAndPlay"));
};

class ShowTooltipAction final : public NotifyingAction {
public:
    explicit ShowTooltipAction(QString id = QStringLiteral("showTooltip"));
};

// The queue of start-up actions, drained one at a time by the player screen. Main thread only.
class SVActionQueueService {
public:
    static SVActionQueueService &shared();

    // Appends `action` unless an action with its id is already queued.
    void add(std::shared_ptr<SVAction> action);
    // Makes the first queued action current and executes it; clears the current action when empty.
    void executeNext();
    // The completion report: removes every queued action with `id` and clears the current action.
    void remove(const QString &id);

    const QList<std::shared_ptr<SVAction>> &actionsQueue() const { return m_actionsQueue; }
    std::shared_ptr<SVAction> currentAction() const { return m_currentAction; }

    // Empties the queue (a fresh session after sign-out, and tests).
    void clear();

private:
    QList<std::shared_ptr<SVAction>> m_actionsQueue;
    std::shared_ptr<SVAction> m_currentAction;
};

} // namespace sv
