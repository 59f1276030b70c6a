#pragma once

// Texts that come from outside the program (the backend's answers) are held, where they come in, to a
// length a person could read: a text of a hundred thousand characters would otherwise be laid out,
// shaped and stored as it is.

#include <QString>

namespace sv {

// At most this many user-perceived characters (extended grapheme clusters) ...
inline constexpr qsizetype kMaxOutsideTextCharacters = 300;
// ... and at most this many UTF-16 code units, so that characters stacked with marks stay short too.
inline constexpr qsizetype kMaxOutsideTextUnits = 1200;

// `text`, or its beginning when it is longer: cut after the last whole user-perceived character that
// keeps within both bounds. A single character longer than the unit bound on its own is cut between
// two code points (never inside a surrogate pair). Applying it twice changes nothing.
QString boundedText(const QString &text, qsizetype maxCharacters = kMaxOutsideTextCharacters,
                    qsizetype maxUnits = kMaxOutsideTextUnits);

} // namespace sv
