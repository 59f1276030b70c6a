#include "designsystem/TintedPicture.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace sv {

SVTintedPicture::SVTintedPicture(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // Every pixel is painted: the scene graph draws the texture without blending. The texture has the
    // frame's pixels, one for one, so it is copied without filtering.
    setOpaquePainting(true);
    setSmooth(false);
    setFillColor(Qt::black);
}

void SVTintedPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    load();
    Q_EMIT sourceChanged();
    update();
}

void SVTintedPicture::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    Q_EMIT tintChanged();
    update();
}

void SVTintedPicture::setTintOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_tintOpacity))
        return;
    m_tintOpacity = opacity;
    Q_EMIT tintOpacityChanged();
    update();
}

QSize SVTintedPicture::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    return pixels.isEmpty() ? QSize() : pixels;
}

QImage SVTintedPicture::decode() const
{
    QString file;
    if (m_source.isLocalFile())
        file = m_source.toLocalFile();
    else if (m_source.scheme() == QLatin1String("qrc"))
        file = QLatin1Char(':') + m_source.path();
    const QSize frame = pixelSize();
    if (file.isEmpty() || frame.isEmpty())
        return {};
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid())
        reader.setScaledSize(natural.scaled(frame, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

void SVTintedPicture::load()
{
    m_picture = decode();
    if (m_picture.size() != m_pictureSize) {
        m_pictureSize = m_picture.size();
        Q_EMIT pictureSizeChanged();
    }
}

void SVTintedPicture::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size() && !m_source.isEmpty()) {
        load();
        update();
    }
}

void SVTintedPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change != ItemDevicePixelRatioHasChanged && change != ItemSceneChange)
        return;
    // Decoded before the window was known, or for a lower pixel density: again, to cover the frame.
    const QSize pixels = pixelSize();
    if (!m_source.isEmpty() && !pixels.isEmpty()
        && (m_pictureSize.width() < pixels.width() || m_pictureSize.height() < pixels.height())) {
        load();
        update();
    }
}

void SVTintedPicture::paint(QPainter *painter)
{
    const QRectF frame = boundingRect();
    painter->fillRect(frame, Qt::black);
    // Let go once painted; a repaint (a new tint, a scene graph made again) decodes it again.
    const QImage picture = m_picture.isNull() && !m_pictureSize.isEmpty() ? decode() : m_picture;
    m_picture = QImage();
    if (!picture.isNull()) {
        // The middle of the picture, pixel for pixel.
        const QSize pixels = pixelSize();
        const QRect crop((picture.width() - pixels.width()) / 2, (picture.height() - pixels.height()) / 2,
                         pixels.width(), pixels.height());
        painter->drawImage(frame, picture, crop);
    }
    QLinearGradient gradient(0, 0, 0, frame.height());
    gradient.setColorAt(0, m_tint);
    gradient.setColorAt(1, Qt::black);
    painter->setOpacity(m_tintOpacity);
    painter->fillRect(frame, gradient);
}

} // namespace sv
