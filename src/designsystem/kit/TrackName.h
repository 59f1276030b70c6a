#pragma once

#include <QString>
#include <QtGlobal>

namespace sv {

// A sound layer's display name from the string tables: the text of "layers:track:name:<id>" up to its
// first colon, with spaces and tabs trimmed (a text without a colon whole and untrimmed); "Track <id>"
// when the tables have no text for it.
QString trackName(qint64 track);

} // namespace sv
