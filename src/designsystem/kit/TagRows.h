#pragma once

#include <QList>

namespace sv {

// The width an item counts with before it has been measured.
inline constexpr double unmeasuredTagWidth = 50.0;

// Breaks items of the given widths (a negative or NaN width: not measured yet) into rows no wider
// than `available`, `spacing` apart; returns the item indices of each row, in order. A row is full
// when the next item would make it strictly wider than `available`; an item wider than that gets a
// row of its own. There is always at least one row (empty for no items).
QList<QList<int>> breakTagRows(const QList<double> &widths, double spacing, double available);

} // namespace sv
