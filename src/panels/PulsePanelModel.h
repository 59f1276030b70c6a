#pragma once

#include "playback/PulseViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The pulse panel's actions on the player screen's pulse model: the first appearance (the volume
// restored, then the presets filled), the preset tile, the speed tiles and the stop button. The panel
// reads the model's state itself. Main thread only.
class PulsePanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::PulseViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The shown preset's speeds: "title", "audioFileName", "isSelected".
    Q_PROPERTY(sv::RowListModel *speeds READ speeds NOTIFY viewModelChanged)

public:
    explicit PulsePanelModel(QObject *parent = nullptr);

    PulseViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(PulseViewModel *model);
    RowListModel *speeds() const;

    // On a later turn: the volume from the player (half volume when it is silent), then the presets.
    Q_INVOKABLE void appear();
    // The preset tile: the shown preset steps to its next speed.
    Q_INVOKABLE void selectPreset();
    // A speed tile, by its place among the shown preset's speeds.
    Q_INVOKABLE void selectSpeed(int index);
    Q_INVOKABLE void step(bool isNext);
    // The stop button: silence, stop and hold the pulse; the panel then closes.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void viewModelChanged();

private:
    QPointer<PulseViewModel> m_viewModel;
};

} // namespace sv
