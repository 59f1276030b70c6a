#pragma once

#include "platform/Clock.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace sv {

// Which of the player screen's panels are on screen and how far each has come: opening (shown, its
// backdrop not dimmed yet), open (dimmed), closing (undimmed, gone 0.3 s later) or closed. The panels
// are numbered back to front, so a later panel covers an earlier one. One panel is up at a time: opening
// one closes any other (the wizard apart, which shows over them all). The screen's backdrops follow
// this state and report their own steps back to it. Main thread only.
class PlayerPanels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen's model owns its panels.")
    // The front-most panel on screen (None when there is none) and its phase.
    Q_PROPERTY(Panel panel READ panel NOTIFY changed)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    // The phase of every panel, indexed by Panel.
    Q_PROPERTY(QList<int> phases READ phases NOTIFY changed)

public:
    enum Panel { None, Pulse, Mixer, Timer, Layers, Refresh, Onboarding };
    Q_ENUM(Panel)
    enum Phase { Closed, Opening, Open, Closing };
    Q_ENUM(Phase)

    // The backdrop's fade: a closing panel leaves the screen this long after it was undimmed.
    static constexpr int kCloseDelayMs = 300;

    explicit PlayerPanels(QObject *parent = nullptr);

    Panel panel() const;
    Phase phase() const { return phaseOf(panel()); }
    QList<int> phases() const;
    Q_INVOKABLE Phase phaseOf(Panel panel) const;
    // Shown: in the view tree (any phase but closed). Dimmed: its backdrop dims the screen (open).
    bool isShown(Panel panel) const { return phaseOf(panel) != Closed; }
    bool isDimmed(Panel panel) const { return phaseOf(panel) == Open; }

    // The bottom bar and the shortcuts: a closed panel opens (and any other panel closes), a shown one
    // goes at once.
    void toggle(Panel panel);
    // Shown without a backdrop of its own (the wizard): open at once.
    void show(Panel panel);
    // A panel's own close control: undimmed at once, gone after the backdrop's fade. The mixer has
    // no fade step: it goes at once.
    void close(Panel panel);
    // Gone at once.
    void remove(Panel panel);

    // The backdrop's steps: it dimmed itself after appearing; it was clicked and undims; it is gone.
    Q_INVOKABLE void backdropDimmed(Panel panel);
    Q_INVOKABLE void backdropUndimmed(Panel panel);
    Q_INVOKABLE void backdropHidden(Panel panel);

Q_SIGNALS:
    void changed();
    // A shown panel is on its way out, however it was closed (its control, its key, the backdrop,
    // another panel opening). Once per closing, before `changed`.
    void closing(sv::PlayerPanels::Panel panel);

private:
    static constexpr int kCount = Onboarding + 1;
    void setPhase(Panel panel, Phase phase);

    std::array<Phase, kCount> m_phases{};
    std::array<platform::Timer, kCount> m_closeSteps;
};

} // namespace sv
