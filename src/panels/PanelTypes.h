#pragma once

// What the panels' views read of types made on lower floors, published to QML without names of their
// own (the QML compiler and qmllint then know their properties).
#include "playback/RowListModel.h"

#include <QtQml/qqml.h>

namespace sv::panelsqml {

struct RowListModelForeign {
    Q_GADGET
    QML_FOREIGN(sv::RowListModel)
    QML_ANONYMOUS
};

} // namespace sv::panelsqml
