#include "designsystem/RoundedImage.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQmlFile>

namespace sv {

SVRoundedImage::SVRoundedImage(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SVRoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    load();
    Q_EMIT sourceChanged();
    update();
}

QSize SVRoundedImage::decodeBound() const
{
    const QSizeF frame = size();
    if (frame.isEmpty())
        return {};
    return (frame * 3).toSize();
}

void SVRoundedImage::load()
{
    m_image = QImage();
    m_natural = QSize();
    const QString file = QQmlFile::urlToLocalFileOrQrc(m_source);
    if (file.isEmpty()) {
        Q_EMIT pictureSizeChanged();
        return;
    }
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize bound = decodeBound();
    const QSize natural = reader.size();
    m_natural = natural;
    if (!bound.isEmpty() && natural.isValid() && (natural.width() > bound.width() || natural.height() > bound.height()))
        reader.setScaledSize(natural.scaled(bound, Qt::KeepAspectRatioByExpanding));
    m_image = reader.read();
    Q_EMIT pictureSizeChanged();
}

void SVRoundedImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A frame that grows past what was decoded (or gets its first size) decodes the picture again.
    const QSize bound = decodeBound();
    if (m_source.isEmpty() || bound.isEmpty() || !m_natural.isValid())
        return;
    // Only a picture larger than its frame is decoded to the frame: again when it now has far more
    // or far fewer pixels than the frame asks for.
    const QSize wanted = m_natural.scaled(bound, Qt::KeepAspectRatioByExpanding).boundedTo(m_natural);
    if (m_image.width() * 2 < wanted.width() * 3 && m_image.width() * 3 > wanted.width() * 2)
        return;
    {
        const QSize before = m_image.size();
        load();
        if (m_image.size() != before)
            update();
    }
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
