#include "playback/PlayerSession.h"

#include <QTextBoundaryFinder>

#include <unicode/ubrk.h>

#include <charconv>
#include <memory>

namespace sv {

namespace {

constexpr int kMaxLocationCharacters = 25;

// The end of the first `count` user-perceived characters (extended grapheme clusters, by the current
// Unicode rules: joined emoji sequences, flags, combining marks) of `text`, or -1 when it has no more.
qsizetype endOfCharacters(const QString &text, int count)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator *)> clusters(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status),
        ubrk_close);
    if (U_SUCCESS(status) && clusters) {
        int32_t end = ubrk_first(clusters.get());
        for (int seen = 0; seen < count; ++seen) {
            end = ubrk_next(clusters.get());
            if (end == UBRK_DONE)
                return -1;
        }
        return end;
    }
    // Without the Unicode library's data: Qt's own rules, which are older.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int seen = 0; seen < count; ++seen) {
        end = finder.toNextBoundary();
        if (end < 0)
            return -1;
    }
    return end;
}

// The first `count` user-perceived characters of `text`, and whether any were left out.
std::pair<QString, bool> firstCharacters(const QString &text, int count)
{
    const qsizetype end = endOfCharacters(text, count);
    if (end < 0)
        return {text, false};
    return {text.left(end), end < text.size()};
}

} // namespace

QString temperatureText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    bool integral = !text.isEmpty();
    for (const QChar c : text)
        if (!(c.isDigit() || c == QLatin1Char('-')))
            integral = false;
    if (integral)
        text += QStringLiteral(".0");
    return text;
}

PlayerSession makePlayerSession(const std::optional<WeatherModel> &weather)
{
    if (!weather || !weather->region || weather->region->isEmpty() || !weather->tempC || !weather->tempF ||
        !weather->condition)
        return {};
    auto [location, cut] = firstCharacters(*weather->region, kMaxLocationCharacters);
    if (cut)
        location += QStringLiteral("...");
    const QString &condition = weather->condition->text;
    return {location, condition + QStringLiteral(", ") + temperatureText(*weather->tempC) + QStringLiteral("°C"),
            condition + QStringLiteral(", ") + temperatureText(*weather->tempF) + QStringLiteral("°F")};
}

QString nowPlayingTitle(const PlayerSession &session, bool usesMetricSystem)
{
    return session.location + QStringLiteral(", ") + (usesMetricSystem ? session.weatherC : session.weatherF);
}

} // namespace sv
