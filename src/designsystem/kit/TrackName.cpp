#include "designsystem/kit/TrackName.h"

#include "designsystem/kit/Localization.h"

namespace sv {

namespace {
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}
} // namespace

QString trackName(qint64 track)
{
    const QString key = QStringLiteral("layers:track:name:") + QString::number(track);
    const QString text = localized(key);
    if (text == key)
        return QStringLiteral("Track ") + QString::number(track);
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0)
        return trimSpacesAndTabs(text.left(colon));
    return text;
}

} // namespace sv
