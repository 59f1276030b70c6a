#include "designsystem/TintedPicture.h"

#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace sv {

// The picture's node with the texture it draws: the texture goes with the node.
struct TintedPictureNode : QSGNode {
    ~TintedPictureNode() override
    {
        if (image && !image->parent())
            delete image; // taken out of the tree with its texture (see dropTexture)
        if (owner)
            owner->m_node = nullptr;
    }
    QSGImageNode *image = nullptr; // a child, deleted with this node
    std::unique_ptr<QSGTexture> texture;
    SVTintedPicture *owner = nullptr; // where it is rendered on the item's thread
};

SVTintedPicture::SVTintedPicture(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    connect(&m_exposure, &WindowExposure::exposedChanged, this, [this] {
        // Shown again, only a texture that was let go is painted again.
        if (!m_exposure.exposed())
            dropTexture();
        else if (m_contentsChanged)
            update();
    });
}

SVTintedPicture::~SVTintedPicture()
{
    if (m_node)
        m_node->owner = nullptr;
}

void SVTintedPicture::dropTexture()
{
    // Only a node this thread renders is touched here, between two of its frames.
    if (!m_node || !m_node->texture)
        return;
    if (m_node->image->parent())
        m_node->removeChildNode(m_node->image);
    m_node->texture.reset();
    m_contentsChanged = true; // painted again at the next frame
}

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
    if (change == ItemSceneChange)
        m_exposure.setWindow(value.window);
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
    auto *node = static_cast<TintedPictureNode *>(oldNode);
    const QSize pixels = pixelSize();
    if (pixels.isEmpty() || !window() || !isVisible()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new TintedPictureNode;
        if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
            node->owner = this; // rendered on this thread: it may let the texture go between frames
            m_node = node;
        }
        node->image = window()->createImageNode();
        // The texture has the frame's pixels, one for one: copied without filtering. It is opaque, so
        // drawn without blending.
        node->image->setFiltering(QSGTexture::Nearest);
        node->image->setOwnsTexture(false);
        m_contentsChanged = true;
    }
    if (m_contentsChanged || !node->texture || node->texture->textureSize() != pixels) {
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
