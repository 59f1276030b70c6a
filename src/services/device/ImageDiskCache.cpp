#include "services/device/ImageDiskCache.h"

#include "platform/FileSafety.h"
#include "platform/Logger.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QtEndian>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace sv {

namespace {

const platform::Logger &logger()
{
    static const platform::Logger log("CachedAsyncImage", "images");
    return log;
}

// An entry on disk: the magic, the length of the header, the header (JSON), the body.
constexpr char kMagic[4] = {'S', 'V', 'I', 'C'};
constexpr qint64 kMaximumHeaderSize = 64 * 1024;
const QString kSuffix = QStringLiteral(".img");

// An answer as the network access manager hands it over while it arrives, in memory up to the largest
// entry the cache keeps: past that its bytes are let go and whatever else arrives is not taken in.
class CappedBuffer final : public QBuffer {
public:
    CappedBuffer(qint64 capacity, QObject *parent) : QBuffer(parent), m_capacity(capacity) {}
    bool overflowed() const { return m_overflowed; }

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        if (!m_overflowed && length > m_capacity - buffer().size()) {
            m_overflowed = true;
            QByteArray().swap(buffer());
        }
        if (m_overflowed)
            return length; // not kept; the answer is not stored
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_capacity;
    bool m_overflowed = false;
};

QUrl cacheKey(QUrl url)
{
    url.setPassword(QString());
    url.setFragment(QString());
    return url;
}

QJsonValue dateValue(const QDateTime &date)
{
    return date.isValid() ? QJsonValue(double(date.toMSecsSinceEpoch())) : QJsonValue();
}

QDateTime dateFrom(const QJsonValue &value)
{
    return value.isDouble() ? QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC) : QDateTime();
}

QByteArray encodeEntry(const QNetworkCacheMetaData &metaData, const QByteArray &body)
{
    QJsonArray headers;
    const auto raw = metaData.rawHeaders();
    for (const auto &[name, value] : raw)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    const auto attributes = metaData.attributes();
    const QJsonObject header{
        {QStringLiteral("url"), QString::fromLatin1(cacheKey(metaData.url()).toEncoded())},
        {QStringLiteral("headers"), headers},
        {QStringLiteral("lastModified"), dateValue(metaData.lastModified())},
        {QStringLiteral("expiration"), dateValue(metaData.expirationDate())},
        {QStringLiteral("status"), attributes.value(QNetworkRequest::HttpStatusCodeAttribute).toInt()},
        {QStringLiteral("reason"), attributes.value(QNetworkRequest::HttpReasonPhraseAttribute).toString()},
    };
    const QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    QByteArray out;
    out.reserve(8 + json.size() + body.size());
    out.append(kMagic, 4);
    char length[4];
    qToBigEndian(quint32(json.size()), length);
    out.append(length, 4);
    out += json;
    out += body;
    return out;
}

// The network access manager counts an answer fresh while whole seconds to its expiration are not
// negative, a second longer than it is; the expiration it hands over is kept a second earlier, so that
// "max-age=0" is stale at once and a longer one lasts exactly as long.
QNetworkCacheMetaData exactExpiration(QNetworkCacheMetaData metaData)
{
    if (metaData.expirationDate().isValid())
        metaData.setExpirationDate(metaData.expirationDate().addMSecs(-1000));
    return metaData;
}

bool decodesAsImage(const QByteArray &bytes)
{
    QImage image;
    return image.loadFromData(bytes) && !image.isNull();
}

} // namespace

ImageDiskCache::ImageDiskCache(QString directory, qint64 maximumSize, qint64 maximumEntrySize, QObject *parent)
    : QAbstractNetworkCache(parent)
    , m_directory(QDir::cleanPath(directory))
    , m_maximumSize(std::max<qint64>(0, maximumSize))
    , m_maximumEntrySize(std::max<qint64>(0, maximumEntrySize))
{
    QString error;
    if (!platform::makePrivateDir(m_directory, &error))
        logger().warning(QStringLiteral("Image cache folder unusable: ") + error);
    // What an earlier version of the cache left: its entries were kept without these rules.
    for (const char *legacy : {"data8", "prepared"}) {
        const QFileInfo info(m_directory + QLatin1Char('/') + QLatin1String(legacy));
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
    }
}

ImageDiskCache::~ImageDiskCache() = default;

qint64 ImageDiskCache::maximumEntrySize() const { return std::min(m_maximumEntrySize, m_maximumSize / 4 * 3); }

QString ImageDiskCache::entryPath(const QUrl &url) const
{
    const QByteArray hash = QCryptographicHash::hash(cacheKey(url).toEncoded(), QCryptographicHash::Sha256).toHex();
    return m_directory + QLatin1Char('/') + QString::fromLatin1(hash) + kSuffix;
}

std::optional<ImageDiskCache::Entry> ImageDiskCache::read(const QUrl &url) const
{
    const auto bytes = platform::readRegularFile(entryPath(url), 8 + kMaximumHeaderSize + maximumEntrySize());
    if (!bytes || bytes->size() < 8 || !bytes->startsWith(QByteArrayView(kMagic, 4)))
        return std::nullopt;
    const qint64 headerSize = qFromBigEndian<quint32>(bytes->constData() + 4);
    if (headerSize > kMaximumHeaderSize || 8 + headerSize > bytes->size())
        return std::nullopt;
    const QJsonObject header = QJsonDocument::fromJson(bytes->mid(8, headerSize)).object();
    // A file under this name that speaks of another address is not this answer.
    if (header.value(QStringLiteral("url")).toString() != QString::fromLatin1(cacheKey(url).toEncoded()))
        return std::nullopt;

    Entry entry;
    QNetworkCacheMetaData::RawHeaderList headers;
    const QJsonArray list = header.value(QStringLiteral("headers")).toArray();
    for (const auto &pair : list) {
        const QJsonArray p = pair.toArray();
        headers.append({p.at(0).toString().toLatin1(), p.at(1).toString().toLatin1()});
    }
    entry.metaData.setUrl(cacheKey(url));
    entry.metaData.setRawHeaders(headers);
    entry.metaData.setLastModified(dateFrom(header.value(QStringLiteral("lastModified"))));
    entry.metaData.setExpirationDate(dateFrom(header.value(QStringLiteral("expiration"))));
    entry.metaData.setSaveToDisk(true);
    QNetworkCacheMetaData::AttributesMap attributes;
    attributes.insert(QNetworkRequest::HttpStatusCodeAttribute, header.value(QStringLiteral("status")).toInt());
    attributes.insert(QNetworkRequest::HttpReasonPhraseAttribute, header.value(QStringLiteral("reason")).toString());
    entry.metaData.setAttributes(attributes);
    entry.body = bytes->mid(8 + headerSize);
    return entry;
}

bool ImageDiskCache::write(const QNetworkCacheMetaData &metaData, const QByteArray &body)
{
    QString error;
    if (!platform::makePrivateDir(m_directory, &error)
        || !platform::writeFileAtomically(entryPath(metaData.url()), encodeEntry(metaData, body), &error)) {
        logger().warning(QStringLiteral("Image not cached: ") + error);
        return false;
    }
    return true;
}

QNetworkCacheMetaData ImageDiskCache::metaData(const QUrl &url)
{
    const auto entry = read(url);
    return entry ? entry->metaData : QNetworkCacheMetaData();
}

void ImageDiskCache::updateMetaData(const QNetworkCacheMetaData &metaData)
{
    auto entry = read(metaData.url());
    if (!entry)
        return;
    if (!metaData.saveToDisk()) {
        remove(metaData.url());
        return;
    }
    QNetworkCacheMetaData updated = exactExpiration(metaData);
    updated.setAttributes(entry->metaData.attributes()); // a revalidation answers 304, the entry stays a 200
    write(updated, entry->body);
}

QIODevice *ImageDiskCache::data(const QUrl &url)
{
    auto entry = read(url);
    if (!entry)
        return nullptr;
    // Used now: the last to leave when the cache is full.
    ::utimensat(AT_FDCWD, QFile::encodeName(entryPath(url)).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    auto *buffer = new QBuffer;
    buffer->setData(entry->body);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

std::optional<QByteArray> ImageDiskCache::storedBytes(const QUrl &url) const
{
    auto entry = read(url);
    if (!entry)
        return std::nullopt;
    return std::move(entry->body);
}

bool ImageDiskCache::remove(const QUrl &url)
{
    const QUrl key = cacheKey(url);
    for (auto it = m_preparing.begin(); it != m_preparing.end();) {
        if (cacheKey(it.value().url()) == key) {
            delete it.key();
            it = m_preparing.erase(it);
        } else {
            ++it;
        }
    }
    const QString path = entryPath(url);
    const QFileInfo info(path);
    return (info.exists() || info.isSymLink()) && QFile::remove(path);
}

qint64 ImageDiskCache::cacheSize() const
{
    qint64 total = 0;
    const QFileInfoList entries = QDir(m_directory).entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : entries) {
        if (!info.isSymLink())
            total += info.size();
    }
    return total;
}

QIODevice *ImageDiskCache::prepare(const QNetworkCacheMetaData &metaData)
{
    if (!metaData.isValid() || !metaData.url().isValid() || !metaData.saveToDisk())
        return nullptr;
    const QVariant status = metaData.attributes().value(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return nullptr;
    const auto headers = metaData.rawHeaders();
    for (const auto &[name, value] : headers) {
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 && value.toLongLong() > maximumEntrySize())
            return nullptr;
    }
    auto *buffer = new CappedBuffer(maximumEntrySize(), this);
    buffer->open(QIODevice::WriteOnly);
    m_preparing.insert(buffer, exactExpiration(metaData));
    return buffer;
}

void ImageDiskCache::insert(QIODevice *device)
{
    auto it = m_preparing.find(device);
    if (it == m_preparing.end())
        return;
    const QNetworkCacheMetaData metaData = it.value();
    m_preparing.erase(it);
    auto *buffer = static_cast<CappedBuffer *>(device);
    const bool overflowed = buffer->overflowed();
    const QByteArray bytes = buffer->data();
    delete device;
    if (!overflowed)
        store(metaData, bytes);
}

bool ImageDiskCache::store(const QNetworkCacheMetaData &metaData, const QByteArray &bytes)
{
    if (!metaData.url().isValid() || !metaData.saveToDisk() || bytes.isEmpty() || bytes.size() > maximumEntrySize())
        return false;
    if (!decodesAsImage(bytes) || !write(metaData, bytes))
        return false;
    expire(entryPath(metaData.url()));
    return true;
}

void ImageDiskCache::clear()
{
    qDeleteAll(m_preparing.keyBegin(), m_preparing.keyEnd());
    m_preparing.clear();
    const QFileInfoList entries = QDir(m_directory).entryInfoList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &info : entries)
        QFile::remove(info.filePath());
}

// The entries least recently stored or used leave until the total fits; `keep` (the entry just stored)
// stays.
void ImageDiskCache::expire(const QString &keep)
{
    struct Stored {
        QString path;
        qint64 size;
        qint64 usedNs;
    };
    QList<Stored> entries;
    qint64 total = 0;
    const QStringList names = QDir(m_directory).entryList({QLatin1Char('*') + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = m_directory + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        entries.append({path, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
        total += st.st_size;
    }
    if (total <= m_maximumSize)
        return;
    std::sort(entries.begin(), entries.end(), [](const Stored &a, const Stored &b) { return a.usedNs < b.usedNs; });
    for (const Stored &entry : std::as_const(entries)) {
        if (total <= m_maximumSize)
            break;
        if (entry.path != keep && QFile::remove(entry.path))
            total -= entry.size;
    }
}

} // namespace sv
