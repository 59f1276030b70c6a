#include "ColorHex.h"

#include <QTextBoundaryFinder>

#include <cstdint>
#include <limits>

namespace sv {
namespace {

bool isAlphanumeric(char32_t c)
{
    // Letters, marks and numbers of any script.
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

QString trimmedToAlphanumerics(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codePoints.size();
    while (begin < end && !isAlphanumeric(codePoints.at(begin)))
        ++begin;
    while (end > begin && !isAlphanumeric(codePoints.at(end - 1)))
        --end;
    const auto *first = reinterpret_cast<const char32_t *>(codePoints.constData()) + begin;
    return QString::fromUcs4(first, end - begin);
}

// The number of user-perceived characters (grapheme clusters).
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way a standard text scanner does: leading white space skipped, an
// optional 0x prefix, then digits up to the first non-digit. Nothing read gives 0; too many digits
// saturate.
std::uint64_t scanHex(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i + 2 < text.size() && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')
        && hexDigit(text.at(i + 2)) >= 0)
        i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0)
            break;
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            value = std::numeric_limits<std::uint64_t>::max();
        else
            value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return value;
}

} // namespace

QColor colorFromHex(const QString &text)
{
    const QString hex = trimmedToAlphanumerics(text);
    const std::uint64_t value = scanHex(hex);
    std::uint64_t a = 255;
    std::uint64_t r = 0;
    std::uint64_t g = 0;
    std::uint64_t b = 0;
    switch (characterCount(hex)) {
    case 3:
        r = (value >> 8) * 17;
        g = ((value >> 4) & 0xF) * 17;
        b = (value & 0xF) * 17;
        break;
    case 6:
        r = value >> 16;
        g = (value >> 8) & 0xFF;
        b = value & 0xFF;
        break;
    case 8:
        a = value >> 24;
        r = (value >> 16) & 0xFF;
        g = (value >> 8) & 0xFF;
        b = value & 0xFF;
        break;
    default:
        break;
    }
    // 8-bit sRGB channels: QColor keeps them exactly as n / 255.
    return QColor::fromRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
}

} // namespace sv
