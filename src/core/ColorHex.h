#pragma once

#include <QColor>
#include <QString>

namespace sv {

// A colour from a hexadecimal text; never fails.
// Characters that are not letters or digits are trimmed from both ends; the rest is read as one
// hexadecimal number (an optional 0x prefix, reading stops at the first non-hex character). The
// length of the trimmed text decides the layout: 8 is AARRGGBB, 6 is RRGGBB (opaque), 3 is RGB with
// each digit doubled (opaque); any other length gives opaque black.
QColor colorFromHex(const QString &text);

} // namespace sv
