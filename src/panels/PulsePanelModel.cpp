/*
 * Forwards the panel's actions to a PulseViewModel that is held through a QPointer and not owned.
 * Every action checks that pointer first and does nothing when no model is set or the model has
 * been destroyed, so the actions need no particular order of setup.
 */
#include "panels/PulsePanelModel.h"

#include "platform/MainThread.h"

namespace sv {

PulsePanelModel::PulsePanelModel(QObject *parent) : QObject(parent) {}

void PulsePanelModel::setViewModel(PulseViewModel *model)
{
    if (model == m_viewModel.data())
        return;
    m_viewModel = model;
    Q_EMIT viewModelChanged();
}

RowListModel *PulsePanelModel::speeds() const
{
    const PulseViewModel *model = m_viewModel.data();
    return model ? model->speedModel() : nullptr;
}

void PulsePanelModel::appear()
{
    // The queued calls keep the model that was set when the panel appeared; a later setViewModel
    // does not redirect them.
    const QPointer<PulseViewModel> model(m_viewModel);
    platform::runLaterOnMain(this, [model] {
        if (PulseViewModel *m = model.data())
            m->restoreVolume();
    });
    platform::runLaterOnMain(this, [model] {
        if (PulseViewModel *m = model.data())
            m->presetData();
    });
}

void PulsePanelModel::selectPreset()
{
    PulseViewModel *model = m_viewModel.data();
    if (!model)
        return;
    if (const auto preset = model->selectedItem())
        model->select(*preset);
}

void PulsePanelModel::selectSpeed(int index)
{
    PulseViewModel *model = m_viewModel.data();
    if (!model)
        return;
    const auto preset = model->selectedItem();
    // With three files, 0 to 2 select a speed, while -1 or 3 does nothing.
    if (preset && index >= 0 && index < preset->files.size())
        model->selectAudioFile(preset->files.at(index));
}

void PulsePanelModel::step(bool isNext)
{
    if (PulseViewModel *model = m_viewModel.data())
        model->selectNext(isNext);
}

void PulsePanelModel::stop()
{
    PulseViewModel *model = m_viewModel.data();
    if (!model)
        return;
    model->setVolume(0);
    model->player().stop();
    model->player().canPlay = false;
}

} // namespace sv
