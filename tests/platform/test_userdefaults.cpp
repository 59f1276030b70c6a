/*
 * Puts the settings store through real files in temporary folders: one store writes typed values
 * and a second on the same path reads them, and QSettings or plain writes supply files from
 * elsewhere. Absent or refused values read as zero, false or nothing. The later tests look at the
 * file itself: its permissions, a link in its place, and a file that cannot be read. Stores are
 * often just left to go out of scope, which has to save them before the file is looked at.
 */
#include "ManualClock.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using sv::platform::UserDefaults;

TEST(UserDefaults, ValuesSurviveARestartWithTheirTypes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.conf"));
    {
        UserDefaults d(file);
        d.setBool(QStringLiteral("flag"), true);
        d.setBool(QStringLiteral("off"), false);
        d.setInteger(QStringLiteral("int"), -42);
        d.setDouble(QStringLiteral("lat"), 52.52);
        d.setFloat(QStringLiteral("vol"), 0.1f);
        d.setString(QStringLiteral("text"), QStringLiteral("Ada , \"x\" @Variant é"));
        // An empty text is still a stored text: it must read back as empty and not as nullopt,
        // which stands for absent.
        d.setString(QStringLiteral("emptyText"), QString());
        d.setStringList(QStringLiteral("tips"), {QStringLiteral("a,b")});
        // Lists of none, one and two elements are written because an INI list can lose the
        // difference between an empty list, a single value and no value.
        d.setIntegerList(QStringLiteral("none"), {});
        d.setIntegerList(QStringLiteral("one"), {101});
        d.setIntegerList(QStringLiteral("two"), {101, 205});
    }
    UserDefaults d(file);
    EXPECT_TRUE(d.boolValue(QStringLiteral("flag")));
    EXPECT_TRUE(d.isStored(QStringLiteral("off")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("off")));
    EXPECT_EQ(d.integer(QStringLiteral("int")), -42);
    EXPECT_EQ(d.doubleValue(QStringLiteral("lat")), 52.52);
    EXPECT_EQ(d.floatValue(QStringLiteral("vol")), 0.1f);
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("Ada , \"x\" @Variant é"));
    EXPECT_EQ(d.string(QStringLiteral("emptyText")), QString());
    EXPECT_EQ(d.stringList(QStringLiteral("tips")), QStringList{QStringLiteral("a,b")});
    EXPECT_EQ(d.integerList(QStringLiteral("none")), QList<qint64>{});
    EXPECT_EQ(d.integerList(QStringLiteral("one")), QList<qint64>{101});
    EXPECT_EQ(d.integerList(QStringLiteral("two")), (QList<qint64>{101, 205}));

    // Floats are written in their shortest form, not as long decimals.
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Widened to double, 0.1f would be written as 0.10000000149011612, so the line ending right
    // after 0.1 shows that the float was formatted as a float.
    EXPECT_TRUE(text.contains("vol=0.1\n")) << text.constData();
    EXPECT_FALSE(text.contains("@Variant(\\0"));
}

TEST(UserDefaults, AbsentMistypedAndRegisteredValues)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("d.conf")));
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
    EXPECT_FALSE(d.boolValue(QStringLiteral("missing")));
    EXPECT_EQ(d.integer(QStringLiteral("missing")), 0);
    // Numbers and flags fall back to zero and false, while text and lists answer nullopt, so a
    // caller can tell an absent text from an empty one.
    EXPECT_EQ(d.string(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(d.integerList(QStringLiteral("missing")), std::nullopt);

    // One element of the wrong type refuses the whole list; the 101 before it is not returned on
    // its own.
    d.setString(QStringLiteral("mixed"), QStringLiteral("[101,\"x\"]"));
    EXPECT_EQ(d.integerList(QStringLiteral("mixed")), std::nullopt);
    d.setString(QStringLiteral("fraction"), QStringLiteral("[1.5]"));
    EXPECT_EQ(d.integerList(QStringLiteral("fraction")), std::nullopt);
    d.setString(QStringLiteral("word"), QStringLiteral("abc"));
    EXPECT_EQ(d.doubleValue(QStringLiteral("word")), 0.0);

    // Registered values sit below stored ones: true shows at first, the stored false hides it, and
    // removing that brings true back. isStored() does not count a registered value.
    d.registerDefaults({{QStringLiteral("showMenuBarExtra"), true}, {QStringLiteral("colomnCount"), 3}});
    EXPECT_TRUE(d.boolValue(QStringLiteral("showMenuBarExtra")));
    EXPECT_EQ(d.integer(QStringLiteral("colomnCount")), 3);
    EXPECT_FALSE(d.isStored(QStringLiteral("colomnCount")));
    d.setBool(QStringLiteral("showMenuBarExtra"), false);
    EXPECT_FALSE(d.boolValue(QStringLiteral("showMenuBarExtra")));
    d.remove(QStringLiteral("showMenuBarExtra"));
    EXPECT_TRUE(d.boolValue(QStringLiteral("showMenuBarExtra")));
}

namespace {

// The permission bits of a file or folder, not following a link.
int mode(const QString &path)
{
    struct stat st {};
    // A failed lstat() gives -1, which equals no mode. The mask keeps the set-user, set-group and
    // sticky bits too, so a stray one fails a comparison with 0600.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file, so callers
    // compare with content that is not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UserDefaults, EncodedValuesAreNeverDecoded)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.conf"));
    {
        // What another writer of the format puts there: encoded values beside plain ones.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(QStringLiteral("address"), QUrl(QStringLiteral("https://example.org/decoded")));
        // QSettings serialises the URL and the list of integers as @Variant(...) and this size as
        // @Size(3 4). The byte array becomes @ByteArray(raw), whose content is plain text and is
        // read.
        other.setValue(QStringLiteral("size"), QSize(3, 4));
        other.setValue(QStringLiteral("one"), QVariant::fromValue(QList<int>{101}));
        other.setValue(QStringLiteral("bytes"), QByteArray("raw"));
        // QSettings puts a second @ in front of a text that starts with one, to tell it from an
        // encoded value; the store has to take it off again.
        other.setValue(QStringLiteral("at"), QStringLiteral("@Variant(kept as text)"));
        other.setValue(QStringLiteral("plain"), QStringLiteral("hello"));
    }
    QFile append(file);
    ASSERT_TRUE(append.open(QIODevice::Append));
    // A value that would ask for four gigabytes if it were decoded, and a bare list.
    append.write("huge=@Variant(\\0\\0\\0\\f\\0\\xff\\xff\\xff\\xf0)\nlist=a, b\ninvalid=@Invalid()\n");
    append.close();

    UserDefaults d(file);
    EXPECT_EQ(d.string(QStringLiteral("plain")), QStringLiteral("hello"));
    EXPECT_EQ(d.string(QStringLiteral("at")), QStringLiteral("@Variant(kept as text)"));
    EXPECT_EQ(d.string(QStringLiteral("bytes")), QStringLiteral("raw"));
    // A refused value counts as absent altogether, in isStored() as well as in string().
    for (const char *key : {"address", "size", "one", "huge", "list", "invalid"}) {
        EXPECT_FALSE(d.isStored(QString::fromLatin1(key))) << key;
        EXPECT_EQ(d.string(QString::fromLatin1(key)), std::nullopt) << key;
    }
    EXPECT_EQ(d.integerList(QStringLiteral("one")), std::nullopt);
}

// Two files get the same texts, one from the store and one from QSettings. The store reads both
// and QSettings reads the store's, so a mistake made alike in the store's writer and reader still
// shows.
TEST(UserDefaults, TextReadsTheSameInBothDirectionsOfTheFormat)
{
    // The texts aim at the places where escaping goes wrong. A character 1 followed by 9F must not
    // run together into one longer hexadecimal escape, and a null character followed by 1 must not
    // be read as an octal one.
    const QStringList texts = {
        QStringLiteral("plain words"), QStringLiteral(" lead and trail "), QStringLiteral("a;b=c#d,e"),
        QStringLiteral("quote \" and back\\slash"), QStringLiteral("@at"), QStringLiteral("@@twice"),
        QStringLiteral("tab\tnew\nline\rcr"), QString(QChar(1)) + QStringLiteral("9F"), QString(QChar(0)) + QStringLiteral("1"),
        QStringLiteral("Ümlaut 日本 🌐"), QStringLiteral("[101,205]"), QString(),
    };
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.conf"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.conf"));
    {
        UserDefaults d(ours);
        QSettings s(theirs, QSettings::IniFormat);
        for (int i = 0; i < texts.size(); ++i) {
            d.setString(QStringLiteral("k%1").arg(i), texts[i]);
            s.setValue(QStringLiteral("k%1").arg(i), texts[i]);
        }
        // The slash puts the entry in a section of its own, and QSettings writes the spaces in the
        // name as %20, which the store has to decode.
        d.setString(QStringLiteral("group/key with space"), QStringLiteral("g"));
        s.setValue(QStringLiteral("group/key with space"), QStringLiteral("g"));
    }
    UserDefaults readOurs(ours);
    UserDefaults readTheirs(theirs);
    QSettings qtReadsOurs(ours, QSettings::IniFormat);
    for (int i = 0; i < texts.size(); ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(readOurs.string(key), texts[i]);
        EXPECT_EQ(readTheirs.string(key), texts[i]);
        EXPECT_EQ(qtReadsOurs.value(key).toString(), texts[i]);
    }
    EXPECT_EQ(readTheirs.string(QStringLiteral("group/key with space")), QStringLiteral("g"));
    EXPECT_EQ(qtReadsOurs.value(QStringLiteral("group/key with space")).toString(), QStringLiteral("g"));
    // Comments, blank lines and lines without a key are skipped.
    EXPECT_EQ(sv::platform::parseSettingsText("; note\n\n[General]\nx=1 ; trailing\nnoise\n# y\n"),
              (QMap<QString, QString>{{QStringLiteral("x"), QStringLiteral("1")}}));
}

// The link's target holds a valid [General] section, so following the link on reading would show
// as a stored flag, and following it on writing as a changed target.
TEST(UserDefaults, TheFileIsPrivateAndNeverWrittenThroughALink)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/sonvale"));
    const QString file = folder + QStringLiteral("/defaults.conf");
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("someone else's file\n[General]\nisUserSignedIn=true\n");
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(victim, file));
    {
        UserDefaults d(file);
        EXPECT_FALSE(d.isStored(QStringLiteral("isUserSignedIn"))) << "a link is not read as our file";
        d.setString(QStringLiteral("userEmail"), QStringLiteral("ada@example.org"));
        d.sync();
    }
    EXPECT_EQ(readAll(victim), QByteArray("someone else's file\n[General]\nisUserSignedIn=true\n"));
    const QFileInfo info(file);
    EXPECT_FALSE(info.isSymLink());
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(UserDefaults(file).string(QStringLiteral("userEmail")), QStringLiteral("ada@example.org"));

    // A store whose folder does not exist yet creates it private.
    const QString fresh = dir.filePath(QStringLiteral("fresh/sonvale/d.conf"));
    // The temporary store ends with this statement, so the file and both missing folders must
    // exist by the next line.
    UserDefaults(fresh).setBool(QStringLiteral("flag"), true);
    for (const QString &created : {dir.filePath(QStringLiteral("fresh")), dir.filePath(QStringLiteral("fresh/sonvale"))})
        EXPECT_EQ(mode(created), 0700) << created.toStdString();
}

// Reading leaves the file where it is; the first save puts it under a dated name and writes a new
// one in its place. The manual clock makes that name predictable.
TEST(UserDefaults, AnUnreadableOrOversizedFileIsKeptAsideBeforeTheFirstSave)
{
    sv::test::ScopedManualClock clock;
    clock.clock.setWallClock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    struct Case {
        const char *name;
        QByteArray content;
        QFile::Permissions permissions;
    };
    QByteArray oversized("[General]\nuserEmail=ada@example.org\n");
    // A parser would skip these blank lines and find the address above them, so only the size, a
    // little over four mebibytes, keeps the file from being used.
    oversized += QByteArray(4 * 1024 * 1024, '\n');
    // Readable by others at first, so the later check for 0600 shows that the kept file was closed
    // to them.
    QList<Case> cases{{"oversized", oversized, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther}};
    if (::geteuid() != 0) // the superuser reads any file
        cases.append({"unreadable", QByteArray("[General]\nuserEmail=ada@example.org\n"), QFile::WriteOwner});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.conf"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        ASSERT_TRUE(QFile::setPermissions(file, c.permissions));
        // A file already under the dated name is never replaced: the next name is taken.
        const QString taken = file + QStringLiteral(".damaged-20260304-050607");
        {
            QFile f(taken);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an earlier one");
        }
        // The dated name is occupied, so the file gets the same name with a counter, which starts
        // at 2.
        const QString aside = taken + QStringLiteral("-2");

        sv::test::LogCapture log;
        {
            UserDefaults d(file);
            EXPECT_FALSE(d.string(QStringLiteral("userEmail")));
            EXPECT_TRUE(QFileInfo::exists(file)) << "reading changes nothing";
            EXPECT_FALSE(QFileInfo::exists(aside));
            d.setBool(QStringLiteral("flag"), true);
            d.sync();
        }
        EXPECT_EQ(readAll(taken), QByteArray("an earlier one"));
        ASSERT_TRUE(QFileInfo::exists(aside));
        EXPECT_EQ(mode(aside), 0600);
        EXPECT_EQ(QFileInfo(aside).size(), c.content.size());
        ASSERT_TRUE(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_EQ(readAll(aside), c.content) << "the listener's settings are all there";
        EXPECT_TRUE(UserDefaults(file).boolValue(QStringLiteral("flag")));
        EXPECT_EQ(mode(file), 0600);
        const QStringList warnings = log.lines().filter(QStringLiteral("kept as ") + aside);
        EXPECT_EQ(warnings.size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
        // The log names the kept file but must not carry what was in it.
        EXPECT_FALSE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("ada@example.org")));

        // The next save finds a file of ours and keeps nothing more aside.
        UserDefaults(file).setBool(QStringLiteral("other"), true);
        // Three files remain: the live one, the earlier one under the dated name and the one with
        // -2. A fourth would mean that a good file had been set aside.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }
}
