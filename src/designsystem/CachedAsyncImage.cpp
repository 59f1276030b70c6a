#include "designsystem/CachedAsyncImage.h"

#include "platform/MainThread.h"

#include <QPainter>

namespace sv {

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
