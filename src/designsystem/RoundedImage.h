#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace sv {

// A local picture clipped to a rounded rectangle (a circle when the radius is half the side), filling
// its frame with the aspect kept (cropped) or fitting into it. Drawn with the painter, so it renders
// with every scene-graph back end. A picture larger than the frame is decoded at a few times the
// frame's size, not at its own: a 39-point icon of a full-screen picture keeps a few hundred
// kilobytes, not the megabytes of the whole picture.
class SVRoundedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY sourceChanged)
    // The size the picture was decoded at.
    Q_PROPERTY(QSize pictureSize READ pictureSize NOTIFY pictureSizeChanged)

public:
    explicit SVRoundedImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool fill() const { return m_fill; }
    void setFill(bool fill);
    bool ready() const { return !m_image.isNull(); }
    QSize pictureSize() const { return m_image.size(); }

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void fillChanged();
    void pictureSizeChanged();

private:
    void load();
    // The size the picture is decoded to cover: three times the frame (sharp on a high-density
    // screen); empty while the frame has no size.
    QSize decodeBound() const;

    QUrl m_source;
    QImage m_image;
    QSize m_natural; // the picture's own size
    qreal m_radius = 0;
    bool m_fill = true;
};

} // namespace sv
