#include "services/device/CachedImageLoader.h"

#include "platform/Installed.h"

#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "services/HttpService.h"
#include "services/device/ImageDiskCache.h"

#include <QNetworkAccessManager>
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
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new ImageDiskCache(cacheDirectory, maximumCacheSize, HttpService::downloadLimit(DownloadKind::image), this))
{
    // The one manager of its own in the application: Qt ties an HTTP cache to a manager (and takes it
    // over), so the image cache cannot ride on the thread's shared one.
    m_network->setCache(m_cache); // the manager does not take the cache over from its parent
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CachedImageLoader::~CachedImageLoader() = default;

std::optional<ImageLoadResult> CachedImageLoader::cachedImage(const QUrl &url, qreal scale) const
{
    if (!url.isValid() || !HttpService::isAllowedAddress(url))
        return std::nullopt;
    const auto stored = m_cache->storedBytes(url);
    if (!stored)
        return std::nullopt;
    return decoded(*stored, scale, true);
}

QCoro::Task<ImageLoadResult> CachedImageLoader::load(QUrl url, qreal scale)
{
    QPointer<CachedImageLoader> self(this);
    const qint64 limit = HttpService::downloadLimit(DownloadKind::image);
    QList<QUrl> chain{url};
    QUrl current = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        if (!current.isValid() || !HttpService::isAllowedAddress(current))
            co_return failure(QStringLiteral("Address not allowed: ") + HttpService::loggedAddress(current));

        QNetworkRequest request(current);
        // The usual HTTP caching rules: a fresh stored answer is used without the network, a stale one
        // is revalidated, and the cache decides what of the answer it keeps.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(kTimeoutMs);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_network->get(request),
                                                                       [](QNetworkReply *r) { r->deleteLater(); });
        // The body is read as it arrives and the transfer ends once it passes the limit for images.
        auto body = std::make_shared<QByteArray>();
        auto tooLarge = std::make_shared<bool>(false);
        QNetworkReply *r = reply.get();
        HttpService::boundReadBuffer(r);
        const auto take = [r, body, tooLarge, limit] {
            while (!*tooLarge && r->bytesAvailable() > 0) {
                const QByteArray chunk = r->read(64 * 1024);
                if (chunk.isEmpty())
                    break;
                if (chunk.size() > limit - body->size())
                    *tooLarge = true;
                else
                    *body += chunk;
            }
            // Stopped in the reading itself: nothing more of the answer is taken in. (This resumes the
            // waiting load at once; only the shared values are touched after it.)
            if (*tooLarge)
                r->abort();
        };
        QObject::connect(r, &QNetworkReply::readyRead, r, take);
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, tooLarge, limit] {
            const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit) {
                *tooLarge = true;
                QMetaObject::invokeMethod(r, [r] { r->abort(); }, Qt::QueuedConnection);
            }
        });
        co_await qCoro(r).waitForFinished();
        if (!self)
            co_return failure(QStringLiteral("The loader is gone"));
        take();
        if (*tooLarge)
            co_return failure(QStringLiteral("The image is larger than ") + QString::number(limit) + QStringLiteral(" bytes"));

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

        const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
        if (chain.size() > 1) {
            // Keep the final image under the address first asked for, and nothing under the hops.
            QNetworkCacheMetaData meta = m_cache->metaData(current);
            for (const QUrl &hopUrl : chain)
                m_cache->remove(hopUrl);
            if (meta.isValid()) {
                meta.setUrl(url);
                m_cache->store(meta, *body);
            }
        }
        co_return decoded(*body, scale, fromCache);
    }
    logger().warning(QStringLiteral("Too many redirects for ") + HttpService::loggedAddress(url));
    co_return failure(QStringLiteral("Too many redirects"));
}

} // namespace sv
