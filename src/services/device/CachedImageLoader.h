#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace sv {

class ImageDiskCache;

// The phases of a remote image.
enum class ImagePhase { empty, success, failure };

struct ImageLoadResult {
    ImagePhase phase = ImagePhase::empty;
    QImage image;
    bool fromCache = false; // the bytes came from the disk cache, not the network
    QString error;
};

// Remote images through a disk cache of their own. Only https addresses, or http to a loopback host,
// are fetched, redirects included. What the cache holds shows before the network is asked; a load then
// follows the usual HTTP caching rules of the answers (a fresh image needs no network, a stale one is
// revalidated), and only answers that decode as images, within the download limit for images and the
// cache's size, are kept. After a redirect the final image is stored under the address first asked for.
class CachedImageLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultCacheSize = 50 * 1024 * 1024;
    static constexpr int kTimeoutMs = 60000;
    static constexpr int kMaxRedirects = 10;

    // The process-wide loader over the application's image cache folder.
    static CachedImageLoader &shared();
    // "images" beside the media folder in the application's own cache folder.
    static QString defaultCacheDirectory();

    explicit CachedImageLoader(const QString &cacheDirectory, qint64 maximumCacheSize = kDefaultCacheSize,
                               QObject *parent = nullptr);
    ~CachedImageLoader() override;

    ImageDiskCache &cache() const { return *m_cache; }

    // What the cache holds for `url`: none when nothing is stored, the failure phase when the stored
    // bytes are no image. Never touches the network.
    std::optional<ImageLoadResult> cachedImage(const QUrl &url, qreal scale = 1.0) const;

    // Fetches `url` (the cache first) and decodes it at `scale`.
    QCoro::Task<ImageLoadResult> load(QUrl url, qreal scale = 1.0);

private:
    QNetworkAccessManager *m_network;
    ImageDiskCache *m_cache;
};

} // namespace sv
