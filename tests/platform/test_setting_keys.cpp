// The declared keys of both settings stores: each reads its default from an empty store, reads back what
// was written across a restart, and is stored under the name existing settings files use.
#include "TestSupport.h"
#include "platform/BuildSettings.h"
#include "platform/SettingKeys.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using platform::BuildSettings;
using platform::UserDefaults;

namespace {

// A value of the key's type that is not its default.
bool sample(const settings::UserKey<bool> &key) { return !key.defaultValue; }
qint64 sample(const settings::UserKey<qint64> &key) { return key.defaultValue + 7; }
// 0.1 has no exact binary form, so the sum is the sort of value that comes back changed if too few
// digits are stored.
float sample(const settings::UserKey<float> &key) { return key.defaultValue + 0.1f; }
double sample(const settings::UserKey<double> &key) { return key.defaultValue - 52.52; }
// The comma, the quotes and the accented letter each need care in an INI value, so this sample
// also exercises the escaping both ways.
QString sample(const settings::UserKey<QString> &) { return QStringLiteral("Ada , \"x\" é"); }
std::optional<QString> sample(const settings::UserKey<std::optional<QString>> &) { return QStringLiteral("teacher"); }
// The second element holds a comma, which must not split it in two when the list is read back.
QStringList sample(const settings::UserKey<QStringList> &) { return {QStringLiteral("layer"), QStringLiteral("a,b")}; }
QList<qint64> sample(const settings::UserKey<QList<qint64>> &) { return {101}; }

QString sample(const settings::BuildKey<QString> &) { return QStringLiteral("set in the file"); }
QUrl sample(const settings::BuildKey<QUrl> &) { return QUrl(QStringLiteral("https://example.org/a?b=c")); }
qint64 sample(const settings::BuildKey<qint64> &) { return 4242; }

// Turns a build sample into the text the configuration file holds; the overload follows from the
// type sample() returns.
QString text(const QUrl &url) { return url.toString(); }
QString text(const QString &value) { return value; }
QString text(qint64 value) { return QString::number(value); }

} // namespace

// sample() depends on the key alone, so the second pass can work out again what the first one
// wrote. A key of a new type needs its own sample() overload, or the generic lambdas do not
// compile.
TEST(SettingKeys, EveryUserKeyReadsItsDefaultThenWhatWasWrittenAcrossARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.conf"));
    QSet<QString> names;
    {
        // The first store goes out of scope before the second opens the file. Nothing here calls
        // sync(), so the values must have reached the file by then.
        UserDefaults empty(file);
        settings::user::forEach([&](const auto &key) {
            EXPECT_FALSE(names.contains(key.key())) << key.name << " is declared twice";
            names.insert(key.key());
            EXPECT_EQ(empty.value(key), key.defaultValue) << key.name;
            EXPECT_FALSE(empty.isStored(key)) << key.name;
            empty.setValue(key, sample(key));
        });
    }
    UserDefaults restarted(file);
    settings::user::forEach([&](const auto &key) { EXPECT_EQ(restarted.value(key), sample(key)) << key.name; });

    // A key written as none is removed and reads as its default again.
    restarted.setValue(settings::user::wizardProfession, std::optional<QString>());
    // An absent square reads as the number 0, while an absent profession reads as nullopt, because
    // the first key's type has no empty state.
    restarted.setValue(settings::user::wizardSquare, std::optional<qint64>());
    EXPECT_FALSE(restarted.isStored(settings::user::wizardProfession));
    EXPECT_EQ(restarted.value(settings::user::wizardProfession), std::nullopt);
    EXPECT_EQ(restarted.value(settings::user::wizardSquare), 0);

    // A registered value stands in for the declared default until one is stored.
    restarted.remove(settings::user::colomnCount);
    EXPECT_EQ(restarted.value(settings::user::colomnCount), 3);
    restarted.registerDefaults({{settings::user::colomnCount.key(), 5}});
    EXPECT_EQ(restarted.value(settings::user::colomnCount), 5);
}

// The names settings files written by earlier versions hold: a key renamed here would lose the
// listener's value.
TEST(SettingKeys, UserKeysKeepTheNamesStoredFilesUse)
{
    // The sets are compared whole, so a key that is renamed, dropped or added without a change to
    // this list fails the test.
    const char *const storedNames[] = {
        "showMenuBarExtra", "isSquareWindow", "shownTips", "hideFromTheDock", "NSApplicationCrashOnExceptions",
        "enableDebugMode", "usesMetricSystem", "userEmail", "rememberEmail", "userName", "userId", "userSignedAt",
        "isUserSignedIn", "isChangedLanguage", "identitySignOutPending", "enableWeatherSync", "trackVolume",
        "layerVolume", "weatherVolume", "weather", "canShowWetherSliderInMixer", "selectedLayers", "colomnCount",
        "enablePreciseLocation", "latitude", "longitude", "locationAuthorization", "wizardDetune",
        "wizardFrequency", "wizardProfession", "wizardSquare"};
    QSet<QString> stored;
    for (const char *name : storedNames)
        stored.insert(QString::fromLatin1(name));
    QSet<QString> declared;
    settings::user::forEach([&](const auto &key) { declared.insert(key.key()); });
    EXPECT_EQ(declared, stored);

    // And a file of an earlier version reads as it was written.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("d.conf"));
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // Keys without a group live under [General]. The two lists come in different spellings, one
    // inside quotes and one bare with escaped quotes, and both must parse as JSON arrays.
    raw.write("[General]\nshowMenuBarExtra=false\ncolomnCount=4\nselectedLayers=\"[101,205]\"\nlatitude=52.52\n"
              "locationAuthorization=denied\nshownTips=[\\\"layer\\\"]\n");
    raw.close();
    const UserDefaults d(file);
    EXPECT_FALSE(d.value(settings::user::showMenuBarExtra));
    EXPECT_EQ(d.value(settings::user::colomnCount), 4);
    EXPECT_EQ(d.value(settings::user::selectedLayers), (QList<qint64>{101, 205}));
    EXPECT_EQ(d.value(settings::user::latitude), 52.52);
    EXPECT_EQ(d.value(settings::user::locationAuthorization), QStringLiteral("denied"));
    EXPECT_EQ(d.value(settings::user::shownTips), QStringList{QStringLiteral("layer")});
}

// The path comes from an environment variable, so each BuildSettings is built after the variable
// or the file was changed. The first loop checks the defaults and, on the way, composes the file
// that the second loop reads.
TEST(SettingKeys, EveryBuildKeyReadsItsDefaultThenTheFilesValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sonvale.conf"));
    // No file of this name is created, so the first store has only the defaults to give.
    qputenv("SONVALE_CONFIG", QFile::encodeName(dir.filePath(QStringLiteral("missing.conf"))));
    QByteArray conf;
    {
        const BuildSettings empty;
        QSet<QString> names;
        settings::build::forEach([&](const auto &key) {
            EXPECT_FALSE(names.contains(key.key())) << key.name << " is declared twice";
            names.insert(key.key());
            EXPECT_FALSE(qEnvironmentVariableIsSet(BuildSettings::environmentName(key.key()).toUtf8().constData()));
            EXPECT_EQ(empty.value(key), key.defaultValue()) << key.name;
            EXPECT_EQ(empty.value(key.key()), QString::fromUtf8(key.defaultText)) << key.name;
            const QString name = key.key();
            // The part before the slash becomes the section and the rest the entry:
            // backend/timeoutMs gives [backend] and timeoutMs=. A header is written for each key,
            // so a section with several keys appears several times and its parts must add up on
            // reading.
            const qsizetype slash = name.indexOf(QLatin1Char('/'));
            conf += '[' + name.left(slash).toUtf8() + "]\n" + name.mid(slash + 1).toUtf8() + '=' + '"'
                    + text(sample(key)).toUtf8() + "\"\n";
        });
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(conf);
    file.close();
    qputenv("SONVALE_CONFIG", QFile::encodeName(path));
    const BuildSettings set;
    settings::build::forEach([&](const auto &key) { EXPECT_EQ(set.value(key), sample(key)) << key.name; });

    // A number that does not parse reads as the key's default.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncated the file, so the samples are gone and this is its only
    // entry.
    file.write("[backend]\ntimeoutMs=soon\n");
    file.close();
    const BuildSettings wrong;
    EXPECT_EQ(wrong.value(settings::build::backendTimeoutMs), 60000);
    // The environment belongs to the whole process, so the variable is cleared for the tests that
    // run after this one.
    qunsetenv("SONVALE_CONFIG");
}
