#include "designsystem/RoundedImage.h"

#include <QPainter>
#include <QPainterPath>

namespace sv {

SVRoundedImage::SVRoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SVRoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    m_image = QImage();
    if (source.isLocalFile())
        m_image.load(source.toLocalFile());
    else if (source.scheme() == QLatin1String("qrc"))
        m_image.load(QLatin1Char(':') + source.path());
    Q_EMIT sourceChanged();
    update();
}

void SVRoundedImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void SVRoundedImage::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    Q_EMIT fillChanged();
    update();
}

void SVRoundedImage::paint(QPainter *painter)
{
    const QRectF frame = boundingRect();
    if (m_image.isNull() || frame.isEmpty())
        return;
    const QSizeF size = QSizeF(m_image.size()).scaled(frame.size(), m_fill ? Qt::KeepAspectRatioByExpanding
                                                                           : Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(frame.center());
    QPainterPath clip;
    clip.addRoundedRect(m_fill ? frame : target, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image);
}

} // namespace sv
