/*
 * Exercises the file helpers on real files in a temporary folder: atomic replacement, guarded
 * reads, preparing a file in place, and private folders. Symbolic links, second names, oversized
 * files and folders stand where a plain file is expected, and the checks look both at the name
 * acted on and at the file behind it, whose bytes must stay. Files should end at mode 0600 and
 * folders at 0700.
 */
#include "platform/FileSafety.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sv::platform;

namespace {

// lstat makes a link report itself instead of its target. The mask drops the file type and keeps
// the permission bits; a failed lookup gives -1, which matches no expected mode.
int mode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A file that cannot be opened reads as empty bytes, so only a comparison with non-empty content
// proves that it was readable.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the path in place, so it truncates and writes through links and second names. A failed
// ASSERT_TRUE leaves only this function; the calling test goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(FileSafety, AnAtomicFileReplacesALinkAndLeavesNothingWhenDiscarded)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString path = dir.filePath(QStringLiteral("store"));
    writeAll(victim, "someone else's");
    ASSERT_TRUE(QFile::link(victim, path));

    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("half"));
        EXPECT_EQ(file.size(), 4);
    } // destroyed uncommitted
    // Hidden and System are included so that a leftover temporary file would show up beside the
    // two expected names.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("store"), QStringLiteral("victim")}));
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    ASSERT_TRUE(writeFileAtomically(path, "ours"));
    EXPECT_EQ(readAll(victim), QByteArray("someone else's"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), QByteArray("ours"));
    EXPECT_EQ(mode(path), 0600);

    // A folder at the name is not replaced.
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QString error;
    EXPECT_FALSE(writeFileAtomically(folder, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    // Still just store and victim: the failed replacement left no temporary file, and QDir::Files
    // does not count the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(FileSafety, ReadsAndPreparesOnlyRegularFilesOfOurs)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString big = dir.filePath(QStringLiteral("big"));
    writeAll(victim, "someone else's");
    writeAll(big, QByteArray(100, 'x'));
    ASSERT_TRUE(QFile::link(victim, link));

    QString error;
    EXPECT_EQ(readRegularFile(victim, 100, &error), QByteArray("someone else's"));
    EXPECT_FALSE(readRegularFile(link, 100, &error));
    EXPECT_FALSE(error.isEmpty());
    // One byte over the limit refuses the whole file instead of returning the first 99 bytes.
    EXPECT_FALSE(readRegularFile(big, 99, &error));
    EXPECT_FALSE(readRegularFile(dir.path(), 100, &error));
    EXPECT_FALSE(readRegularFile(dir.filePath(QStringLiteral("missing")), 100, &error));
    // The same string was filled when the link was refused, so it has been cleared since. No
    // result with an empty error is how a caller tells a missing file from a refused one.
    EXPECT_TRUE(error.isEmpty()) << "a missing file is no error";

    // The second argument is a least size: the 14 bytes of victim pass 1 and fall short of 100.
    EXPECT_TRUE(isRegularFile(victim, 1));
    EXPECT_FALSE(isRegularFile(victim, 100));
    EXPECT_FALSE(isRegularFile(link));
    EXPECT_FALSE(isRegularFile(dir.path()));

    // A store opened in place: the link goes (its target stays), the file is made private.
    ASSERT_TRUE(preparePrivateFile(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(mode(link), 0600);
    EXPECT_EQ(readAll(victim), QByteArray("someone else's"));
    // Starts big at 0604, so the 0600 below shows that the mode was narrowed while the 100 bytes
    // stayed.
    ASSERT_TRUE(QFile::setPermissions(big, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(preparePrivateFile(big));
    EXPECT_EQ(mode(big), 0600);
    EXPECT_EQ(readAll(big).size(), 100);
    EXPECT_FALSE(preparePrivateFile(dir.path()));
}

TEST(FileSafety, AFileWithASecondNameIsReplacedNeverWrittenThrough)
{
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other"));
    const QString store = dir.filePath(QStringLiteral("store"));
    writeAll(other, "the listener's other file");
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // A hard link: both names now share one inode, and store looks like a regular file to a check
    // for symbolic links. Only its link count of 2 gives it away, and a write or mode change
    // through store would reach other too.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(store).constData()), 0);

    QString error;
    ASSERT_TRUE(preparePrivateFile(store, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(store).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    // Empty because store is now a new file; the old bytes remain under the other name.
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(mode(store), 0600);
    // The other name: its bytes, its mode and its one remaining name.
    EXPECT_EQ(readAll(other), QByteArray("the listener's other file"));
    EXPECT_EQ(mode(other), 0644);
    writeAll(store, "ours");
    EXPECT_EQ(readAll(other), QByteArray("the listener's other file"));

    // A file of ours with one name keeps its bytes.
    ASSERT_TRUE(preparePrivateFile(store));
    EXPECT_EQ(readAll(store), QByteArray("ours"));
}

TEST(FileSafety, PrivateFoldersAreCreatedAndNarrowed)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(makePrivateDir(nested));
    // Each level made on the way gets 0700, not just the last one.
    for (const char *created : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(mode(dir.filePath(QString::fromLatin1(created))), 0700) << created;

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    // Qt's permission flags use one hex digit each for owner, user, group and other, so 0x7755 is
    // mode 0755.
    ASSERT_TRUE(QFile::setPermissions(open, QFile::Permissions(0x7755)));
    ASSERT_TRUE(makePrivateDir(open));
    EXPECT_EQ(mode(open), 0700);

    const QString file = dir.filePath(QStringLiteral("file"));
    writeAll(file, "x");
    EXPECT_FALSE(makePrivateDir(file));
    EXPECT_FALSE(makePrivateDir(file + QStringLiteral("/sub")));
}

TEST(FileSafety, TheApplicationsFoldersArePrivate)
{
    QTemporaryDir dir;
    // An earlier version left its cache folder open to others.
    const QString base = dir.filePath(QStringLiteral("cache/sonvale"));
    ASSERT_TRUE(QDir().mkpath(base));
    ASSERT_TRUE(QFile::setPermissions(base, QFile::Permissions(0x7755)));
    const QByteArray savedCache = qgetenv("SONVALE_CACHE_DIR");
    const QByteArray savedData = qgetenv("SONVALE_DATA_DIR");
    qputenv("SONVALE_CACHE_DIR", QFile::encodeName(base));
    qputenv("SONVALE_DATA_DIR", QFile::encodeName(dir.filePath(QStringLiteral("data/sonvale"))));
    // These two calls have to run while the overrides are set; they also do the creating and
    // narrowing that the modes below check.
    const QString media = Paths::mediaCacheDir();
    const QString data = Paths::dataDir();
    for (const auto &[name, saved] : {std::pair{"SONVALE_CACHE_DIR", savedCache}, std::pair{"SONVALE_DATA_DIR", savedData}}) {
        // A null value means the variable was not set before, which differs from set but empty, so
        // it is removed instead of restored.
        if (saved.isNull())
            qunsetenv(name);
        else
            qputenv(name, saved);
    }
    // base already existed at 0755 and had to be narrowed, while data is a parent folder created
    // on the way to data/sonvale.
    for (const QString &folder : {base, media, dir.filePath(QStringLiteral("data")), data})
        EXPECT_EQ(mode(folder), 0700) << folder.toStdString();
}
