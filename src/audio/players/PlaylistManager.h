#pragma once

#include <QByteArray>
#include <QCache>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace sv::audio {

// The songs built into the application: five free songs (the signed-out music and the main stream's
// fallback), the built-in layer song, and any built-in song by name (the weather sounds). Names are
// plain resource names; anything with a separator or ".." finds nothing.
class PlaylistManager {
public:
    virtual ~PlaylistManager() = default;

    static const QStringList &freeSongs();  // "free", "free-2" ... "free-5"
    static const QStringList &layerSongs(); // "Layer101"

    // One of the free songs, picked uniformly at random.
    virtual QUrl randomFreeSong() const;
    virtual std::optional<QUrl> firstLayerSong() const;
    // "<name>.mp3" among the resources, or none.
    virtual std::optional<QUrl> songURL(const QString &name) const;
};

// An in-memory cache of data by key, shared by the application's views.
class CacheManager final : public QObject {
    Q_OBJECT
public:
    static CacheManager &shared();
    CacheManager() = default;
    QCache<QString, QByteArray> &cache() { return m_cache; }

private:
    QCache<QString, QByteArray> m_cache;
};

} // namespace sv::audio
