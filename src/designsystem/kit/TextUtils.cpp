#include "designsystem/kit/TextUtils.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <vector>

namespace sv {

namespace {

// The code-unit offsets at which characters start, and the end of the text.
std::vector<qsizetype> boundaries(const QString &text)
{
    std::vector<qsizetype> result{0};
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        result.push_back(next);
    }
    return result;
}

} // namespace

int characterCount(const QString &text) { return int(boundaries(text).size()) - 1; }

QString substring(const QString &text, int start, int end)
{
    const std::vector<qsizetype> cuts = boundaries(text);
    const int n = int(cuts.size()) - 1;
    const int from = qBound(0, start, n);
    const int to = qBound(0, end, n);
    if (to <= from)
        return {};
    return text.mid(cuts[size_t(from)], cuts[size_t(to)] - cuts[size_t(from)]);
}

QString leadingCharacters(const QString &text, int count) { return substring(text, 0, count); }

QString mediumDateText(const QString &text, const QLocale &locale)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{6})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return text;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     match.captured(7).left(3).toInt());
    if (!date.isValid() || !time.isValid())
        return text;
    const QDateTime moment(date, time, Qt::LocalTime);
    if (!moment.isValid())
        return text;
    // The medium style: the long date without the weekday and with abbreviated month names.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy']*|[^dMy']*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format = format.trimmed();
    return locale.toString(moment.date(), format);
}

} // namespace sv
