#include "TestSupport.h"

#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "designsystem/CachedAsyncImage.h"

#include <QDir>
#include <QImage>
#include <QNetworkDiskCache>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        standin = new test::Standin(media->path());
    }
    static void TearDownTestSuite()
    {
        delete standin;
        delete media;
    }
    void SetUp() override { standin->reset(); }

    QUrl url(const char *path) const { return QUrl(standin->baseUrl() + QString::fromUtf8(path)); }
    int gets(const char *path) const { return int(standin->requests(QString::fromUtf8(path)).size()); }
    ImageLoadResult load(const QUrl &address) { return test::runTask(loader.load(address)); }

    static inline QTemporaryDir *media = nullptr;
    static inline test::Standin *standin = nullptr;
    test::TempHome home;
    CachedImageLoader loader{CachedImageLoader::defaultCacheDirectory()};
};

} // namespace

TEST_F(DeviceImage, SecondLoadComesFromTheDiskCacheWithoutARequest)
{
    const QUrl cover = url("/media/cover.png");
    EXPECT_FALSE(loader.cachedImage(cover).has_value());

    const ImageLoadResult first = load(cover);
    ASSERT_EQ(first.phase, ImagePhase::success) << first.error.toStdString();
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.image.size(), QSize(8, 6));
    EXPECT_EQ(gets("/media/cover.png"), 1);

    const ImageLoadResult second = load(cover);
    ASSERT_EQ(second.phase, ImagePhase::success);
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(gets("/media/cover.png"), 1);

    // A loader made later (the next launch) finds it on disk before any network access.
    CachedImageLoader nextLaunch(CachedImageLoader::defaultCacheDirectory());
    const auto stored = nextLaunch.cachedImage(cover);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->phase, ImagePhase::success);
    EXPECT_EQ(gets("/media/cover.png"), 1);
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
    const QUrl first = url("/device/redirect/cover.png");
    const ImageLoadResult result = load(first);
    ASSERT_EQ(result.phase, ImagePhase::success) << result.error.toStdString();
    EXPECT_EQ(gets("/device/redirect/cover.png"), 1);
    EXPECT_EQ(gets("/media/cover.png"), 1);

    EXPECT_TRUE(loader.cachedImage(first).has_value());
    EXPECT_FALSE(loader.cachedImage(url("/media/cover.png")).has_value()) << "the hop is not kept";

    const ImageLoadResult again = load(first);
    ASSERT_EQ(again.phase, ImagePhase::success);
    EXPECT_TRUE(again.fromCache);
    EXPECT_EQ(standin->journal().size(), 2);
}

TEST_F(DeviceImage, ItemShowsACachedImageOnTheFirstFrameWithoutAnimation)
{
    const QUrl cover = url("/media/cover.png");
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
    EXPECT_EQ(gets("/media/cover.png"), 1);

    item.setSource(url("/media/notes.png"));
    ASSERT_TRUE(test::waitUntil([&] { return item.phase() == CachedAsyncImage::Failure; }));
    item.setSource(QUrl());
    EXPECT_EQ(item.phase(), CachedAsyncImage::Empty);
}
