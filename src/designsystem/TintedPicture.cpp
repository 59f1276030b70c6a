#include "designsystem/TintedPicture.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace sv {

namespace {

// The picture's node with the texture it draws: the texture goes with the node.
struct PictureNode : QSGNode {
    QSGImageNode *image = nullptr; // a child, deleted with this node
    std::unique_ptr<QSGTexture> texture;
};

} // namespace

SVTintedPicture::SVTintedPicture(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void SVTintedPicture::repaint()
{
    m_contentsChanged = true;
    update();
}

void SVTintedPicture::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    load();
    Q_EMIT sourceChanged();
    repaint();
}

void SVTintedPicture::setTint(const QColor &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    Q_EMIT tintChanged();
    repaint();
}

void SVTintedPicture::setTintOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_tintOpacity))
        return;
    m_tintOpacity = opacity;
    Q_EMIT tintOpacityChanged();
    repaint();
}

QSize SVTintedPicture::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    return pixels.isEmpty() ? QSize() : pixels;
}

QImage SVTintedPicture::decode() const
{
    const QString file = QQmlFile::urlToLocalFileOrQrc(m_source);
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
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        if (!m_source.isEmpty())
            load();
        repaint();
    }
}

void SVTintedPicture::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A hidden item lets its texture go; shown again, it paints a new one.
    if (change == ItemVisibleHasChanged)
        repaint();
    if (change != ItemDevicePixelRatioHasChanged && change != ItemSceneChange)
        return;
    // Decoded before the window was known, or for a lower pixel density: again, to cover the frame.
    const QSize pixels = pixelSize();
    if (!m_source.isEmpty() && !pixels.isEmpty()
        && (m_pictureSize.width() < pixels.width() || m_pictureSize.height() < pixels.height())) {
        load();
        repaint();
    }
}

QImage SVTintedPicture::compose(QSize pixels)
{
    QImage frame(pixels, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    // Let go once painted; a repaint (a new tint, a scene graph made again) decodes it again.
    const QImage picture = m_picture.isNull() && !m_pictureSize.isEmpty() ? decode() : m_picture;
    m_picture = QImage();
    if (!picture.isNull()) {
        // The middle of the picture, pixel for pixel.
        const QRect crop((picture.width() - pixels.width()) / 2, (picture.height() - pixels.height()) / 2,
                         pixels.width(), pixels.height());
        painter.drawImage(QPoint(0, 0), picture, crop);
    }
    QLinearGradient gradient(0, 0, 0, pixels.height());
    gradient.setColorAt(0, m_tint);
    gradient.setColorAt(1, Qt::black);
    painter.setOpacity(m_tintOpacity);
    painter.fillRect(frame.rect(), gradient);
    return frame;
}

QSGNode *SVTintedPicture::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<PictureNode *>(oldNode);
    const QSize pixels = pixelSize();
    if (pixels.isEmpty() || !window() || !isVisible()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new PictureNode;
        node->image = window()->createImageNode();
        // The texture has the frame's pixels, one for one: copied without filtering. It is opaque, so
        // drawn without blending.
        node->image->setFiltering(QSGTexture::Nearest);
        node->image->setOwnsTexture(false);
        m_contentsChanged = true;
    }
    if (m_contentsChanged || node->texture->textureSize() != pixels) {
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(compose(pixels)));
        node->image->setTexture(texture.get());
        node->texture = std::move(texture);
        if (!node->image->parent())
            node->appendChildNode(node->image);
        m_contentsChanged = false;
    }
    node->image->setRect(boundingRect());
    node->image->setSourceRect(QRectF(QPointF(), node->texture->textureSize()));
    return node;
}

} // namespace sv
