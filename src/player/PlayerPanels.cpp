#include "player/PlayerPanels.h"

namespace sv {

PlayerPanels::PlayerPanels(QObject *parent) : QObject(parent) { m_phases.fill(Closed); }

PlayerPanels::Phase PlayerPanels::phaseOf(Panel panel) const
{
    if (panel <= None || panel >= kCount)
        return Closed;
    return m_phases[std::size_t(panel)];
}

PlayerPanels::Panel PlayerPanels::panel() const
{
    for (int i = kCount - 1; i > None; --i)
        if (m_phases[std::size_t(i)] != Closed)
            return Panel(i);
    return None;
}

QList<int> PlayerPanels::phases() const
{
    QList<int> list;
    list.reserve(kCount);
    for (const Phase phase : m_phases)
        list.append(int(phase));
    return list;
}

// Every change of a panel's phase drops its pending close step: a panel opened again within the
// fade is not taken away by the earlier close.
void PlayerPanels::setPhase(Panel panel, Phase phase)
{
    if (panel <= None || panel >= kCount)
        return;
    const auto index = std::size_t(panel);
    if (m_phases[index] == phase)
        return;
    m_closeSteps[index].stop();
    const Phase was = m_phases[index];
    m_phases[index] = phase;
    if (phase == Closing)
        m_closeSteps[index].startOnce(kCloseDelayMs, [this, panel] { setPhase(panel, Closed); });
    if ((was == Opening || was == Open) && (phase == Closing || phase == Closed))
        Q_EMIT closing(panel);
    Q_EMIT changed();
}

void PlayerPanels::toggle(Panel panel)
{
    if (isShown(panel)) {
        setPhase(panel, Closed);
        return;
    }
    for (int other = Pulse; other < Onboarding; ++other)
        if (other != panel)
            close(Panel(other));
    setPhase(panel, Opening);
}

void PlayerPanels::show(Panel panel) { setPhase(panel, Open); }

void PlayerPanels::close(Panel panel)
{
    if (!isShown(panel) || phaseOf(panel) == Closing)
        return;
    setPhase(panel, panel == Mixer ? Closed : Closing);
}

void PlayerPanels::remove(Panel panel) { setPhase(panel, Closed); }

void PlayerPanels::backdropDimmed(Panel panel)
{
    if (phaseOf(panel) == Opening)
        setPhase(panel, Open);
}

void PlayerPanels::backdropUndimmed(Panel panel)
{
    if (phaseOf(panel) == Open)
        close(panel);
}

void PlayerPanels::backdropHidden(Panel panel) { remove(panel); }

} // namespace sv
