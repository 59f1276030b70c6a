// Built-in songs: uniform random free songs, the layer song, songs by plain name only.
#include "PlayerTestUtil.h"

#include "platform/Installed.h"
#include "audio/players/PlaylistManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv::audio;
using namespace sv::test;

TEST(PlaylistManager, FindsBuiltInSongsByPlainNameOnly)
{
    QTemporaryDir dir;
    for (const char *name : {"free", "free-2", "free-3", "free-4", "free-5", "Layer101", "rain"}) {
        QFile f(dir.filePath(QLatin1String(name) + QStringLiteral(".mp3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile nested(dir.filePath(QStringLiteral("sub/inner.mp3")));
    ASSERT_TRUE(nested.open(QIODevice::WriteOnly));
    ScopedResources resources(dir.path());
    PlaylistManager playlist;

    std::map<QString, int> picks;
    for (int i = 0; i < 5000; ++i)
        ++picks[playlist.randomFreeSong().fileName()];
    ASSERT_EQ(picks.size(), 5u);
    for (auto &[name, count] : picks)
        EXPECT_NEAR(count, 1000, 150) << name.toStdString();
    EXPECT_TRUE(picks.count(QStringLiteral("free-3.mp3")));
    EXPECT_EQ(playlist.songURL(QStringLiteral("free-3")), QUrl::fromLocalFile(dir.filePath(QStringLiteral("free-3.mp3"))));
    EXPECT_EQ(playlist.firstLayerSong(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("Layer101.mp3"))));
    EXPECT_TRUE(playlist.songURL(QStringLiteral("rain")).has_value());
    for (const char *bad : {"missing", "", "sub/inner", "../free", "..", "sub\\inner", "free.mp3"})
        EXPECT_FALSE(playlist.songURL(QLatin1String(bad)).has_value()) << bad;
    CacheManager cache;
    sv::platform::InstallGuard<CacheManager> installed(cache);
    EXPECT_EQ(&CacheManager::shared(), &cache);
}
