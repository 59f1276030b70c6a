#pragma once

#include <QLocale>
#include <QString>

namespace sv {

// Texts counted in user-perceived characters (grapheme clusters): "e" with a combining accent, a flag
// or a family emoji is one character.

// The number of characters of `text`.
int characterCount(const QString &text);

// The characters from `start` up to, not including, `end`; both offsets are clamped into the text
// (a negative offset is 0, an offset past the end is the end). An end before the start gives the
// empty text.
QString substring(const QString &text, int start, int end);

// The first `count` characters of `text` (all of it when shorter).
QString leadingCharacters(const QString &text, int count);

// A stored timestamp "yyyy-MM-ddTHH:mm:ss.SSSSSS" (six fraction digits, local time, no zone) as a
// medium date in `locale` ("Mar 5, 2024" in United States English); any other text comes back
// unchanged. The timestamp is read the same way whatever the locale's calendar.
QString mediumDateText(const QString &text, const QLocale &locale = QLocale());

} // namespace sv
