/*
 * Checks which source wins for a setting: an environment variable over the file named by
 * SONVALE_CONFIG, and that file over the built-in default.
 */
#include "TestSupport.h"
#include "platform/BuildSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using sv::platform::BuildSettings;

TEST(BuildSettings, DefaultsThenFileThenEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sonvale.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[backend]\nbaseUrl=https://api.example.org\ntimeoutMs=5000\n");
    file.close();

    qputenv("SONVALE_CONFIG", QFile::encodeName(path));
    {
        BuildSettings settings;
        EXPECT_EQ(settings.value(QStringLiteral("backend/baseUrl")), QStringLiteral("https://api.example.org"));
        EXPECT_EQ(settings.intValue(QStringLiteral("backend/timeoutMs")), 5000);
    }
    // The key backend/timeoutMs answers to this name: upper case, the slash as an underscore,
    // SONVALE_ in front. The file still says 5000, so 250 can only come from the variable.
    qputenv("SONVALE_BACKEND_TIMEOUTMS", "250");
    {
        BuildSettings settings;
        EXPECT_EQ(settings.intValue(QStringLiteral("backend/timeoutMs")), 250);
        EXPECT_EQ(settings.value(QStringLiteral("missing/key")), QString());
    }
    // Environment changes last for the whole process and would reach later tests.
    qunsetenv("SONVALE_BACKEND_TIMEOUTMS");
    qunsetenv("SONVALE_CONFIG");
    BuildSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("backend/baseUrl")), QStringLiteral("http://127.0.0.1:8787"));
}
