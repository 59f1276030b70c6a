#include "TestSupport.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        d.setString(QStringLiteral("emptyText"), QString());
        d.setStringList(QStringLiteral("tips"), {QStringLiteral("a,b")});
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
    EXPECT_EQ(d.string(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(d.integerList(QStringLiteral("missing")), std::nullopt);

    d.setString(QStringLiteral("mixed"), QStringLiteral("[101,\"x\"]"));
    EXPECT_EQ(d.integerList(QStringLiteral("mixed")), std::nullopt);
    d.setString(QStringLiteral("fraction"), QStringLiteral("[1.5]"));
    EXPECT_EQ(d.integerList(QStringLiteral("fraction")), std::nullopt);
    d.setString(QStringLiteral("word"), QStringLiteral("abc"));
    EXPECT_EQ(d.doubleValue(QStringLiteral("word")), 0.0);

    d.registerDefaults({{QStringLiteral("showMenuBarExtra"), true}, {QStringLiteral("colomnCount"), 3}});
    EXPECT_TRUE(d.boolValue(QStringLiteral("showMenuBarExtra")));
    EXPECT_EQ(d.integer(QStringLiteral("colomnCount")), 3);
    EXPECT_FALSE(d.isStored(QStringLiteral("colomnCount")));
    d.setBool(QStringLiteral("showMenuBarExtra"), false);
    EXPECT_FALSE(d.boolValue(QStringLiteral("showMenuBarExtra")));
    d.remove(QStringLiteral("showMenuBarExtra"));
    EXPECT_TRUE(d.boolValue(QStringLiteral("showMenuBarExtra")));
}
