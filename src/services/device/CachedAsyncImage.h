#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace sv {

// The phases of a remote image.
enum class ImagePhase { empty, success, failure };

struct ImageLoadResult {
    ImagePhase phase = ImagePhase::empty;
    QImage image;
    bool fromCache = false; // the bytes came from the disk cache, not the network
    QString error;
};

// Remote images through a disk cache of their own. Only https addresses, or http to a loopback host,
// are fetched, redirects included; a stored image answers before the network is asked. After a
// redirect the final image is stored under the address first asked for.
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

    QNetworkDiskCache &cache() const { return *m_cache; }

    // What the cache holds for `url`: none when nothing is stored, the failure phase when the stored
    // bytes are no image. Never touches the network.
    std::optional<ImageLoadResult> cachedImage(const QUrl &url, qreal scale = 1.0) const;

    // Fetches `url` (the cache first) and decodes it at `scale`.
    QCoro::Task<ImageLoadResult> load(QUrl url, qreal scale = 1.0);

private:
    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_cache;
};

// A Qt Quick item that shows a remote image through the loader. Its phase tells a QML caller what to
// show instead (a placeholder while empty, an error view on failure); `animated` says whether the last
// phase change should be animated (not when the image came from the cache).
class CachedAsyncImage : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal imageScale READ imageScale WRITE setImageScale NOTIFY imageScaleChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool animated READ animated NOTIFY phaseChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY phaseChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY phaseChanged)

public:
    enum Phase { Empty = int(ImagePhase::empty), Success = int(ImagePhase::success), Failure = int(ImagePhase::failure) };
    Q_ENUM(Phase)

    // Registers the item as "CachedAsyncImage" in the QML module "Sonvale.Device" 1.0.
    static void registerQmlType();

    explicit CachedAsyncImage(QQuickItem *parent = nullptr);
    // An item on a loader of its own (tests).
    explicit CachedAsyncImage(CachedImageLoader &loader, QQuickItem *parent = nullptr);
    ~CachedAsyncImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal imageScale() const { return m_scale; }
    void setImageScale(qreal scale);

    Phase phase() const { return m_phase; }
    bool animated() const { return m_animated; }
    QSize imageSize() const { return m_image.size(); }
    QImage image() const { return m_image; }
    QString errorString() const { return m_error; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void imageScaleChanged();
    void phaseChanged();

private:
    void apply(const ImageLoadResult &result, bool animated);
    void reload();

    QPointer<CachedImageLoader> m_loader;
    QUrl m_source;
    qreal m_scale = 1.0;
    Phase m_phase = Empty;
    bool m_animated = false;
    QImage m_image;
    QString m_error;
    quint64 m_generation = 0;
};

} // namespace sv
