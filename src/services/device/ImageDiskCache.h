#pragma once

#include <QAbstractNetworkCache>
#include <QByteArray>
#include <QHash>
#include <QNetworkCacheMetaData>
#include <QString>

#include <optional>

class QBuffer;

namespace sv {

// The remote images' disk cache: one private file for each stored answer in a folder of its own. The
// network access manager keeps it by the usual HTTP rules (an answer marked not to be stored is not
// stored, a fresh one is served without the network, a stale one is revalidated), and the cache itself
// keeps only answers that decode as images and fit its size: a page in place of an image is never kept,
// the oldest entries leave when the total passes the limit, and no one entry may take more than three
// quarters of it.
class ImageDiskCache final : public QAbstractNetworkCache {
    Q_OBJECT
public:
    ImageDiskCache(QString directory, qint64 maximumSize, qint64 maximumEntrySize, QObject *parent = nullptr);
    ~ImageDiskCache() override;

    const QString &directory() const { return m_directory; }
    qint64 maximumCacheSize() const { return m_maximumSize; }
    // The largest answer kept.
    qint64 maximumEntrySize() const;

    QNetworkCacheMetaData metaData(const QUrl &url) override;
    void updateMetaData(const QNetworkCacheMetaData &metaData) override;
    QIODevice *data(const QUrl &url) override;
    bool remove(const QUrl &url) override;
    qint64 cacheSize() const override;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override;
    void insert(QIODevice *device) override;
    void clear() override;

    // Keeps `bytes` as the answer described by `metaData` when they decode as an image and fit.
    bool store(const QNetworkCacheMetaData &metaData, const QByteArray &bytes);
    // The stored answer's bytes, fresh or not.
    std::optional<QByteArray> storedBytes(const QUrl &url) const;

private:
    struct Entry {
        QNetworkCacheMetaData metaData;
        QByteArray body;
    };
    QString entryPath(const QUrl &url) const;
    std::optional<Entry> read(const QUrl &url) const;
    bool write(const QNetworkCacheMetaData &metaData, const QByteArray &body);
    void expire(const QString &keep);

    QString m_directory;
    qint64 m_maximumSize;
    qint64 m_maximumEntrySize;
    QHash<QIODevice *, QNetworkCacheMetaData> m_preparing;
};

} // namespace sv
