#include "playback/PlayerSession.h"

#include <QTextBoundaryFinder>

#include <charconv>

namespace sv {

namespace {

constexpr int kMaxLocationCharacters = 25;

// The first `count` user-perceived characters of `text`, and whether any were left out.
std::pair<QString, bool> firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return {text, false};
        end = next;
        ++seen;
    }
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
