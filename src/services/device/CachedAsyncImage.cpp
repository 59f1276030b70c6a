#include "services/device/CachedAsyncImage.h"

#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "services/HttpService.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>
#include <QtQml/qqml.h>

#include <QCoroNetworkReply>

namespace sv {

namespace {
const platform::Logger &logger()
{
    static const platform::Logger log("CachedAsyncImage", "images");
    return log;
}

ImageLoadResult decoded(const QByteArray &bytes, qreal scale, bool fromCache)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return {ImagePhase::failure, {}, fromCache, QStringLiteral("The data is not an image")};
    image.setDevicePixelRatio(scale > 0 ? scale : 1.0);
    return {ImagePhase::success, image, fromCache, {}};
}

ImageLoadResult failure(const QString &error) { return {ImagePhase::failure, {}, false, error}; }
} // namespace

// --- Loader ---

CachedImageLoader &CachedImageLoader::shared()
{
    static CachedImageLoader *loader = new CachedImageLoader(defaultCacheDirectory());
    return *loader;
}

QString CachedImageLoader::defaultCacheDirectory()
{
    QString base = qEnvironmentVariable("SONVALE_CACHE_DIR");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/sonvale");
    return base + QStringLiteral("/images");
}

CachedImageLoader::CachedImageLoader(const QString &cacheDirectory, qint64 maximumCacheSize, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_cache(new QNetworkDiskCache(this))
{
    QDir().mkpath(cacheDirectory);
    m_cache->setCacheDirectory(cacheDirectory);
    m_cache->setMaximumCacheSize(maximumCacheSize);
    m_network->setCache(m_cache); // the manager does not take the cache over from its parent
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CachedImageLoader::~CachedImageLoader() = default;

std::optional<ImageLoadResult> CachedImageLoader::cachedImage(const QUrl &url, qreal scale) const
{
    if (!url.isValid() || !HttpService::isAllowedAddress(url))
        return std::nullopt;
    std::unique_ptr<QIODevice> stored(m_cache->data(url));
    if (!stored)
        return std::nullopt;
    return decoded(stored->readAll(), scale, true);
}

QCoro::Task<ImageLoadResult> CachedImageLoader::load(QUrl url, qreal scale)
{
    QPointer<CachedImageLoader> self(this);
    QList<QUrl> chain{url};
    QUrl current = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (!current.isValid() || !HttpService::isAllowedAddress(current))
            co_return failure(QStringLiteral("Address not allowed: ") + HttpService::loggedAddress(current));

        QNetworkRequest request(current);
        // A stored answer is used as it is, fresh or not: an image seen once shows without the network.
        // Anything else goes to the network, and the cache keeps it by the usual HTTP rules.
        const bool stored = m_cache->metaData(current).isValid();
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             stored ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->get(request),
                                                                       [](QNetworkReply *r) { r->deleteLater(); });
        co_await qCoro(reply.get()).waitForFinished();
        if (!self)
            co_return failure(QStringLiteral("The loader is gone"));

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (status >= 300 && status < 400 && target.isValid()) {
            current = current.resolved(target);
            chain.append(current);
            continue;
        }
        if (reply->error() != QNetworkReply::NoError)
            co_return failure(reply->errorString());
        if (status < 200 || status >= 300)
            co_return failure(QStringLiteral("HTTP status ") + QString::number(status));

        const QByteArray bytes = reply->readAll();
        const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        if (chain.size() > 1) {
            // Keep the final image under the address first asked for, and nothing under the hops.
            QNetworkCacheMetaData meta = m_cache->metaData(current);
            for (const QUrl &hopUrl : chain)
                m_cache->remove(hopUrl);
            if (meta.isValid()) {
                meta.setUrl(url);
                if (QIODevice *device = m_cache->prepare(meta)) {
                    device->write(bytes);
                    m_cache->insert(device);
                }
            }
        }
        co_return decoded(bytes, scale, fromCache);
    }
    logger().warning(QStringLiteral("Too many redirects for ") + HttpService::loggedAddress(url));
    co_return failure(QStringLiteral("Too many redirects"));
}

// --- Item ---

void CachedAsyncImage::registerQmlType()
{
    qmlRegisterType<CachedAsyncImage>("Sonvale.Device", 1, 0, "CachedAsyncImage");
}

CachedAsyncImage::CachedAsyncImage(QQuickItem *parent) : CachedAsyncImage(CachedImageLoader::shared(), parent) {}

CachedAsyncImage::CachedAsyncImage(CachedImageLoader &loader, QQuickItem *parent)
    : QQuickPaintedItem(parent), m_loader(&loader)
{
}

CachedAsyncImage::~CachedAsyncImage() = default;

void CachedAsyncImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    reload();
}

void CachedAsyncImage::setImageScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    Q_EMIT imageScaleChanged();
    reload();
}

void CachedAsyncImage::reload()
{
    const quint64 generation = ++m_generation;
    CachedImageLoader *loader = m_loader.data();
    if (m_source.isEmpty() || !loader) {
        apply({}, true);
        return;
    }
    // What the cache holds shows at once, before the network is asked.
    if (auto stored = loader->cachedImage(m_source, m_scale))
        apply(*stored, false);
    else
        apply({}, false);

    QPointer<CachedAsyncImage> self(this);
    platform::spawn([self, loader, generation, url = m_source, scale = m_scale]() -> QCoro::Task<> {
        const ImageLoadResult result = co_await loader->load(url, scale);
        CachedAsyncImage *item = self.data();
        if (!item || item->m_generation != generation)
            co_return;
        item->apply(result, !(result.phase == ImagePhase::success && result.fromCache));
    });
}

void CachedAsyncImage::apply(const ImageLoadResult &result, bool animated)
{
    m_phase = Phase(int(result.phase));
    m_image = result.image;
    m_error = result.error;
    m_animated = animated;
    Q_EMIT phaseChanged();
    update();
}

void CachedAsyncImage::paint(QPainter *painter)
{
    if (m_phase != Success || m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace sv
