#include "TestSupport.h"

#include "platform/BuildSettings.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "designsystem/CachedAsyncImage.h"
#include "services/device/ImageDiskCache.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sv;

namespace {

class DeviceImage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(media->filePath(QStringLiteral("cover.png")));
        QFile text(media->filePath(QStringLiteral("notes.png")));
        text.open(QIODevice::WriteOnly);
        text.write("<html>not an image</html>");
        text.close();
        // Noise does not compress: each PNG is about 3 bytes a pixel.
        for (int i = 1; i <= 5; ++i)
            noise(80).save(media->filePath(QStringLiteral("noise%1.png").arg(i)));
        noise(140).save(media->filePath(QStringLiteral("large.png")));
        QFile page(media->filePath(QStringLiteral("page.png")));
        page.open(QIODevice::WriteOnly);
        page.write(QByteArray("<html>").repeated(40000));
        standin = new test::Standin(media->path());
    }
    static void TearDownTestSuite()
    {
        delete standin;
        delete media;
    }
    void SetUp() override { standin->reset(); }

    static QImage noise(int side)
    {
        QImage image(side, side, QImage::Format_RGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
        return image;
    }

    QUrl url(const char *path) const { return QUrl(standin->baseUrl() + QString::fromUtf8(path)); }
    // An image answered with these cache headers and an ETag.
    QUrl cachedUrl(const QString &name, const QString &cacheControl = QStringLiteral("max-age=3600")) const
    {
        QUrl address(standin->baseUrl() + QStringLiteral("/device/cached/") + name);
        address.setQuery(QStringLiteral("cc=") + QString::fromLatin1(QUrl::toPercentEncoding(cacheControl)));
        return address;
    }
    int gets(const QString &path) const { return int(standin->requests(path).size()); }
    ImageLoadResult load(const QUrl &address) { return test::runTask(loader.load(address)); }

    static inline QTemporaryDir *media = nullptr;
    static inline test::Standin *standin = nullptr;
    test::TempHome home;
    CachedImageLoader loader{CachedImageLoader::defaultCacheDirectory()};
};

} // namespace

TEST_F(DeviceImage, SecondLoadComesFromTheDiskCacheWithoutARequest)
{
    const QUrl cover = cachedUrl(QStringLiteral("cover.png"));
    EXPECT_FALSE(loader.cachedImage(cover).has_value());

    const ImageLoadResult first = load(cover);
    ASSERT_EQ(first.phase, ImagePhase::success) << first.error.toStdString();
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.image.size(), QSize(8, 6));
    EXPECT_EQ(gets(cover.path()), 1);

    const ImageLoadResult second = load(cover);
    ASSERT_EQ(second.phase, ImagePhase::success);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(gets(cover.path()), 1);

    // A loader made later (the next launch) finds it on disk before any network access.
    CachedImageLoader nextLaunch(CachedImageLoader::defaultCacheDirectory());
    const auto stored = nextLaunch.cachedImage(cover);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->phase, ImagePhase::success);
    EXPECT_EQ(gets(cover.path()), 1);
}

TEST_F(DeviceImage, CacheLivesInItsOwnFolder)
{
    const QString dir = QDir(CachedImageLoader::defaultCacheDirectory()).canonicalPath();
    EXPECT_TRUE(dir.startsWith(home.path()) || dir.startsWith(QDir(home.path()).canonicalPath()));
    EXPECT_NE(dir, QDir(platform::Paths::mediaCacheDir()).canonicalPath());
    EXPECT_FALSE(dir.startsWith(QDir(platform::Paths::mediaCacheDir()).canonicalPath() + QLatin1Char('/')));
    load(url("/media/cover.png"));
    EXPECT_TRUE(QDir(platform::Paths::mediaCacheDir()).isEmpty()) << "nothing lands in the media folder";
}

TEST_F(DeviceImage, FailuresEndInTheFailurePhase)
{
    struct Case {
        const char *name;
        QUrl address;
        int requests; // to the stand-in
    };
    const QList<Case> cases = {
        {"bytes that are no image", url("/media/notes.png"), 1},
        {"not found", url("/media/missing.png"), 1},
        {"plain http off loopback", QUrl(QStringLiteral("http://example.com/a.png")), 0},
        {"file address", QUrl::fromLocalFile(media->filePath(QStringLiteral("cover.png"))), 0},
        {"data address", QUrl(QStringLiteral("data:image/png;base64,AAAA")), 0},
    };
    for (const auto &c : cases) {
        standin->reset();
        const ImageLoadResult result = load(c.address);
        EXPECT_EQ(result.phase, ImagePhase::failure) << c.name;
        EXPECT_TRUE(result.image.isNull()) << c.name;
        EXPECT_EQ(int(standin->journal().size()), c.requests) << c.name;
    }
}

TEST_F(DeviceImage, RedirectedImageIsStoredUnderTheFirstAddress)
{
    const QUrl first = url("/device/redirect/cover.png?cc=max-age%3D3600");
    const ImageLoadResult result = load(first);
    ASSERT_EQ(result.phase, ImagePhase::success) << result.error.toStdString();
    EXPECT_EQ(gets(QStringLiteral("/device/redirect/cover.png")), 1);
    EXPECT_EQ(gets(QStringLiteral("/device/cached/cover.png")), 1);

    EXPECT_TRUE(loader.cachedImage(first).has_value());
    EXPECT_FALSE(loader.cachedImage(cachedUrl(QStringLiteral("cover.png"))).has_value()) << "the hop is not kept";

    const ImageLoadResult again = load(first);
    ASSERT_EQ(again.phase, ImagePhase::success);
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(standin->journal().size(), 2);
}

TEST_F(DeviceImage, ItemShowsACachedImageOnTheFirstFrameWithoutAnimation)
{
    const QUrl cover = cachedUrl(QStringLiteral("cover.png"));
    {
        CachedAsyncImage item(loader);
        EXPECT_EQ(item.phase(), CachedAsyncImage::Empty);
        item.setSource(cover);
        EXPECT_EQ(item.phase(), CachedAsyncImage::Empty) << "nothing cached yet";
        ASSERT_TRUE(test::waitUntil([&] { return item.phase() != CachedAsyncImage::Empty; }));
        EXPECT_EQ(item.phase(), CachedAsyncImage::Success);
        EXPECT_TRUE(item.animated()) << "arrived from the network";
    }
    CachedAsyncImage item(loader);
    int changes = 0;
    QObject::connect(&item, &CachedAsyncImage::phaseChanged, [&] { ++changes; });
    item.setSource(cover);
    EXPECT_EQ(item.phase(), CachedAsyncImage::Success) << "shown at once from the cache";
    EXPECT_FALSE(item.animated());
    EXPECT_EQ(item.imageSize(), QSize(8, 6));
    ASSERT_TRUE(test::waitUntil([&] { return changes >= 2; }));
    EXPECT_EQ(item.phase(), CachedAsyncImage::Success);
    EXPECT_FALSE(item.animated()) << "the load came from the cache too";
    EXPECT_EQ(gets(cover.path()), 1);

    item.setSource(url("/media/notes.png"));
    ASSERT_TRUE(test::waitUntil([&] { return item.phase() == CachedAsyncImage::Failure; }));
    item.setSource(QUrl());
    EXPECT_EQ(item.phase(), CachedAsyncImage::Empty);
}

TEST_F(DeviceImage, AnAnswerThatIsNoImageIsNeverKept)
{
    // A portal page answered once at the image's address, marked fresh for an hour.
    const QUrl cover = cachedUrl(QStringLiteral("cover.png"));
    standin->post(QStringLiteral("/__standin/script"),
                  QJsonDocument(QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                            {QStringLiteral("path"), cover.path()},
                                            {QStringLiteral("body"), QStringLiteral("<html>sign in to the network</html>")},
                                            {QStringLiteral("contentType"), QStringLiteral("text/html")},
                                            {QStringLiteral("headers"),
                                             QJsonObject{{QStringLiteral("Cache-Control"), QStringLiteral("max-age=3600")}}}})
                      .toJson());
    EXPECT_EQ(load(cover).phase, ImagePhase::failure);
    EXPECT_FALSE(loader.cachedImage(cover).has_value());

    // The next load asks the network again and gets the image.
    const ImageLoadResult next = load(cover);
    ASSERT_EQ(next.phase, ImagePhase::success) << next.error.toStdString();
    EXPECT_FALSE(next.fromCache);
    EXPECT_EQ(gets(cover.path()), 2);
    EXPECT_TRUE(loader.cachedImage(cover).has_value());
    EXPECT_EQ(load(cover).phase, ImagePhase::success);
    EXPECT_EQ(gets(cover.path()), 2);
}

TEST_F(DeviceImage, TheAnswersCacheHeadersDecide)
{
    struct Case {
        QString cacheControl;
        bool stored;
        int requests; // after two loads
        bool secondFromCache;
    };
    const Case cases[] = {
        {QStringLiteral("max-age=3600"), true, 1, true},
        {QStringLiteral("no-store"), false, 2, false},
        {QStringLiteral("max-age=0"), true, 2, true}, // revalidated: 304, the stored image is used
        {QStringLiteral("no-cache"), true, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cacheControl.toStdString());
        loader.cache().clear();
        standin->reset();
        const QUrl cover = cachedUrl(QStringLiteral("cover.png"), c.cacheControl);
        ASSERT_EQ(load(cover).phase, ImagePhase::success);
        EXPECT_EQ(loader.cachedImage(cover).has_value(), c.stored);
        const ImageLoadResult second = load(cover);
        ASSERT_EQ(second.phase, ImagePhase::success);
        EXPECT_EQ(second.fromCache, c.secondFromCache);
        const auto requests = standin->requests(cover.path());
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 2 && c.stored) {
            EXPECT_FALSE(requests[1].header(QStringLiteral("if-none-match")).isEmpty()) << "a conditional request";
        }
    }
}

TEST_F(DeviceImage, TheCacheKeepsToItsSize)
{
    QTemporaryDir dir;
    constexpr qint64 kLimit = 64 * 1024; // noise images take about 19 KiB each
    CachedImageLoader small(dir.filePath(QStringLiteral("images")), kLimit);
    for (int i = 1; i <= 5; ++i) {
        const QUrl image = cachedUrl(QStringLiteral("noise%1.png").arg(i));
        ASSERT_EQ(test::runTask(small.load(image)).phase, ImagePhase::success);
        EXPECT_TRUE(small.cachedImage(image).has_value()) << "the newest stays";
        EXPECT_LE(small.cache().cacheSize(), kLimit);
    }
    EXPECT_FALSE(small.cachedImage(cachedUrl(QStringLiteral("noise1.png"))).has_value()) << "the oldest left";

    // Shown, but larger than an entry may be: not kept. A large answer that is no image: not kept.
    const QUrl large = cachedUrl(QStringLiteral("large.png"));
    EXPECT_EQ(test::runTask(small.load(large)).phase, ImagePhase::success);
    EXPECT_FALSE(small.cachedImage(large).has_value());
    EXPECT_EQ(test::runTask(small.load(cachedUrl(QStringLiteral("page.png")))).phase, ImagePhase::failure);
    EXPECT_LE(small.cache().cacheSize(), kLimit);

    // An answer past the download limit for images is not read to its end.
    qputenv("SONVALE_DOWNLOADS_MAXIMAGEBYTES", "1000");
    platform::BuildSettings::reload();
    const ImageLoadResult refused = test::runTask(small.load(cachedUrl(QStringLiteral("noise2.png"), QStringLiteral("no-store"))));
    qunsetenv("SONVALE_DOWNLOADS_MAXIMAGEBYTES");
    platform::BuildSettings::reload();
    EXPECT_EQ(refused.phase, ImagePhase::failure);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("larger than 1000 bytes"))) << refused.error.toStdString();

    // Everything in the folder is private to the listener.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(small.cache().directory()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const QFileInfoList entries = QDir(small.cache().directory()).entryInfoList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(entries.isEmpty());
    for (const QFileInfo &entry : entries) {
        ASSERT_EQ(::lstat(QFile::encodeName(entry.filePath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.fileName().toStdString();
    }
}
