#pragma once

#include "designsystem/WindowExposure.h"

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace sv {

// A local picture filling its frame (cropped, the aspect kept) under a tint that runs from `tint` at
// the top to black at the bottom, drawn at `tintOpacity`. Picture and tint are painted once into one
// opaque texture, drawn again only when the picture, the tint or the size changes: a frame of the
// window copies it in one pass instead of blending a full-window gradient over the picture. The
// picture is decoded at the size it is shown at (in device pixels), and let go once it is painted: the
// painted texture is the one copy kept (a later repaint decodes it again). Without a picture the tint
// lies over black. The item makes its texture itself rather than painting through the scene graph's
// painted-item node, which with the software renderer keeps a second, stale frame-sized copy beside
// the one it draws; an item hidden, without a size or without a window holds no texture at all, and
// where the scene graph renders on this thread (the software renderer) neither does one whose window
// cannot be seen (minimised or unmapped): it paints its texture again when the window shows.
struct TintedPictureNode;

class SVTintedPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(qreal tintOpacity READ tintOpacity WRITE setTintOpacity NOTIFY tintOpacityChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY pictureSizeChanged)
    // The size the picture was decoded at.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureSizeChanged)

public:
    explicit SVTintedPicture(QQuickItem *parent = nullptr);
    ~SVTintedPicture() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    qreal tintOpacity() const { return m_tintOpacity; }
    void setTintOpacity(qreal opacity);
    bool ready() const { return !m_pictureSize.isEmpty(); }
    QSize pictureSize() const { return m_pictureSize; }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

Q_SIGNALS:
    void sourceChanged();
    void tintChanged();
    void tintOpacityChanged();
    void pictureSizeChanged();

private:
    // The frame in device pixels; empty while the item has no size.
    QSize pixelSize() const;
    QImage decode() const;
    void load();
    // Picture and tint painted together at `pixels`.
    QImage compose(QSize pixels);
    // The contents changed: a new texture at the next frame.
    void repaint();
    // The window went out of sight: the texture goes now, when that is safe on this thread.
    void dropTexture();

    QUrl m_source;
    // The decoded picture until it is painted.
    QImage m_picture;
    QSize m_pictureSize;
    QColor m_tint = Qt::black;
    qreal m_tintOpacity = 0.8;
    // Read by the scene graph at its next frame (with this item's thread waiting for it).
    bool m_contentsChanged = true;
    WindowExposure m_exposure;
    // The node, where the scene graph renders on this thread (else none is kept here).
    TintedPictureNode *m_node = nullptr;
    friend struct TintedPictureNode;
};

} // namespace sv
