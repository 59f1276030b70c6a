#include "audio/players/PlaylistManager.h"

#include "platform/Installed.h"

#include "platform/Paths.h"

#include <QRandomGenerator>

namespace sv::audio {

namespace {

QString mp3(const QString &name) { return name + QStringLiteral(".mp3"); }

} // namespace

const QStringList &PlaylistManager::freeSongs()
{
    static const QStringList songs{QStringLiteral("free"), QStringLiteral("free-2"), QStringLiteral("free-3"),
                                   QStringLiteral("free-4"), QStringLiteral("free-5")};
    return songs;
}

const QStringList &PlaylistManager::layerSongs()
{
    static const QStringList songs{QStringLiteral("Layer101")};
    return songs;
}

QUrl PlaylistManager::randomFreeSong() const
{
    const auto &songs = freeSongs();
    const QString name = songs.at(int(QRandomGenerator::global()->bounded(quint32(songs.size()))));
    const QString path = platform::Paths::resourceFile(mp3(name));
    // The songs ship with the application; should one be missing, its place among the resources is
    // returned all the same and the player reports the item as failed.
    return QUrl::fromLocalFile(path.isEmpty() ? platform::Paths::resourceDir() + QLatin1Char('/') + mp3(name) : path);
}

std::optional<QUrl> PlaylistManager::firstLayerSong() const
{
    if (layerSongs().isEmpty())
        return std::nullopt;
    return songURL(layerSongs().first());
}

std::optional<QUrl> PlaylistManager::songURL(const QString &name) const
{
    const QString path = platform::Paths::resourceFile(mp3(name));
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

CacheManager &CacheManager::shared() { return platform::Installed<CacheManager>::get(); }

} // namespace sv::audio
