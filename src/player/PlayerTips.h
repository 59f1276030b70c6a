#pragma once

#include <QObject>
#include <QStringList>

namespace sv {

// The first-run tips as the player screen uses them: which tips show now, which were seen, and the
// operations that show, dismiss and restore them. The application's tip store implements it and
// installs itself (platform::Installed<PlayerTips>); without one the player screen shows no tips.
// Tip names: "volume", "layer", "mixer", "timer", "location". Main thread only.
class PlayerTips : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Every tip, in the order the screen shows and dismisses them.
    static const QStringList &allTips();

    virtual QStringList activeTips() const = 0;
    virtual QStringList shownTips() const = 0;
    // Makes the tips unseen and not showing.
    virtual void restore(const QStringList &tips) = 0;
    virtual void show(const QString &tip) = 0;
    // Marks the tip seen and stops showing it.
    virtual void dismiss(const QString &tip) = 0;
    virtual void dismissAll(const QStringList &tips) = 0;

Q_SIGNALS:
    void activeTipsChanged();
};

} // namespace sv
