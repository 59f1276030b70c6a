#include "designsystem/kit/TagRows.h"

#include <cmath>

namespace sv {

QList<QList<int>> breakTagRows(const QList<double> &widths, double spacing, double available)
{
    QList<QList<int>> rows{{}};
    double running = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const double measured = widths[i];
        const double w = std::isnan(measured) || measured < 0 ? unmeasuredTagWidth : measured;
        const double gap = rows.last().isEmpty() ? 0 : spacing;
        if (running + w + gap > available) {
            rows.append(QList<int>{i});
            running = w;
        } else {
            rows.last().append(i);
            running = running + w + (rows.last().size() >= 2 ? spacing : 0);
        }
    }
    return rows;
}

} // namespace sv
