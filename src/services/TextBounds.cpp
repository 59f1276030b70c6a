#include "services/TextBounds.h"

#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>

namespace sv {

namespace {

// The offset after the last user-perceived character of `text` that keeps the count within
// `maxCharacters` and the offset within `maxUnits`; 0 when the first character alone is longer.
qsizetype boundedEnd(const QString &text, qsizetype maxCharacters, qsizetype maxUnits)
{
    // A boundary depends on the code points on either side of it only, so the text past the unit bound
    // (and the code point that follows it) never needs to be looked at.
    const qsizetype scanned = std::min(text.size(), maxUnits + 2);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator *)> clusters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(scanned), &status),
        ubrk_close);
    qsizetype end = 0;
    if (U_SUCCESS(status) && clusters) {
        ubrk_first(clusters.get());
        for (qsizetype seen = 0; seen < maxCharacters; ++seen) {
            const int32_t next = ubrk_next(clusters.get());
            if (next == UBRK_DONE || next > maxUnits)
                break;
            end = next;
        }
        return end;
    }
    // Without the Unicode library's data: Qt's own rules, which are older.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), scanned);
    for (qsizetype seen = 0; seen < maxCharacters; ++seen) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > maxUnits)
            break;
        end = next;
    }
    return end;
}

} // namespace

QString boundedText(const QString &text, qsizetype maxCharacters, qsizetype maxUnits)
{
    maxUnits = std::max<qsizetype>(maxUnits, 2);
    // Every character takes at least one unit: a text this short is within both bounds.
    if (text.size() <= std::min(maxCharacters, maxUnits))
        return text;
    qsizetype end = boundedEnd(text, maxCharacters, maxUnits);
    if (end == 0 && maxCharacters > 0) {
        // One character stacked past the unit bound: cut between two of its code points.
        end = std::min(text.size(), maxUnits);
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            --end;
    }
    return end >= text.size() ? text : text.left(end);
}

} // namespace sv
