#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace sv {

// The picture and tint of one hour of the day, behind the player and the wizard.
struct HourBackground {
    QColor color;
    QString image; // "bg.22-1" ... "bg.20-22"
};

// The entry of `hour` (0..23, local time); nothing for another number.
std::optional<HourBackground> hourBackground(int hour);

// The eight image names, in the order of the day.
QStringList hourBackgroundImages();

} // namespace sv
