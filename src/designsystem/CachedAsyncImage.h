#pragma once

#include "services/device/CachedImageLoader.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sv {

// A Qt Quick item that shows a remote image through the loader. Its phase tells a QML caller what to
// show instead (a placeholder while empty, an error view on failure); `animated` says whether the last
// phase change should be animated (not when the image came from the cache).
class CachedAsyncImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal imageScale READ imageScale WRITE setImageScale NOTIFY imageScaleChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool animated READ animated NOTIFY phaseChanged)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY phaseChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY phaseChanged)

public:
    enum Phase { Empty = int(ImagePhase::empty), Success = int(ImagePhase::success), Failure = int(ImagePhase::failure) };
    Q_ENUM(Phase)

    explicit CachedAsyncImage(QQuickItem *parent = nullptr);
    // An item on a loader of its own (tests).
    explicit CachedAsyncImage(CachedImageLoader &loader, QQuickItem *parent = nullptr);
    ~CachedAsyncImage() override;

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    qreal imageScale() const { return m_scale; }
    void setImageScale(qreal scale);

    Phase phase() const { return m_phase; }
    bool animated() const { return m_animated; }
    QSize imageSize() const { return m_image.size(); }
    QImage image() const { return m_image; }
    QString errorString() const { return m_error; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sourceChanged();
    void imageScaleChanged();
    void phaseChanged();

private:
    void apply(const ImageLoadResult &result, bool animated);
    void reload();

    QPointer<CachedImageLoader> m_loader;
    QUrl m_source;
    qreal m_scale = 1.0;
    Phase m_phase = Empty;
    bool m_animated = false;
    QImage m_image;
    QString m_error;
    quint64 m_generation = 0;
};

} // namespace sv
