#include "audio/players/MusicPlayerState.h"

#include "platform/Logger.h"

#include <cmath>

namespace sv::audio {

std::optional<MusicPlayerState> musicPlayerStateFromRaw(int raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return MusicPlayerState(raw);
}

QString caseName(MusicPlayerState state)
{
    switch (state) {
    case MusicPlayerState::stopped: return QStringLiteral("stopped");
    case MusicPlayerState::playing: return QStringLiteral("playing");
    case MusicPlayerState::paused: return QStringLiteral("paused");
    case MusicPlayerState::crossfading: return QStringLiteral("crossfading");
    case MusicPlayerState::autocrossfade: return QStringLiteral("autocrossfade");
    }
    return {};
}

QString timeLine(const QString &text) { return QLatin1Char('[') + platform::timeText() + QStringLiteral("] ") + text; }

QString debugQuoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace sv::audio
