#include "services/device/CachedImageLoader.h"

#include "platform/Installed.h"

#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "services/HttpService.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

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

CachedImageLoader &CachedImageLoader::shared() { return platform::Installed<CachedImageLoader>::get(); }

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

} // namespace sv
