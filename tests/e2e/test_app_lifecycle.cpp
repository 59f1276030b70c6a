// The real binary: starts, reads its settings and quits cleanly on a termination signal.

#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

QString binary() { return qEnvironmentVariable("SONVALE_BINARY"); }

// The application's environment with its home, configuration, cache and data inside `home`.
QProcessEnvironment appEnvironment(const QTemporaryDir &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

} // namespace

class AppLifecycle : public ::testing::TestWithParam<int> {};

TEST_P(AppLifecycle, StartsWithItsSettingsAndQuitsCleanlyOnASignal)
{
    QTemporaryDir home;
    QFile conf(home.filePath(QStringLiteral("sonvale.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[backend]\nbaseUrl=http://127.0.0.1:9/\n");
    conf.close();

    QProcess app;
    auto env = appEnvironment(home);
    env.insert(QStringLiteral("SONVALE_CONFIG"), conf.fileName());
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binary(), {});
    ASSERT_TRUE(app.waitForStarted(5000));

    QByteArray output;
    ASSERT_TRUE(sv::test::waitUntil([&] {
        output += app.readAll();
        return output.contains("started; backend http://127.0.0.1:9/");
    }, 15000)) << output.constData();

    ::kill(pid_t(app.processId()), GetParam());
    ASSERT_TRUE(app.waitForFinished(10000));
    output += app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(output.contains("Sonvale quit")) << output.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, AppLifecycle, ::testing::Values(SIGTERM, SIGINT));

TEST(AppTelemetry, TheLaunchAndTheQuitReachTheAnalyticsIntake)
{
    sv::test::Standin standin;
    QTemporaryDir home;
    QProcess app;
    auto env = appEnvironment(home);
    env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), standin.baseUrl());
    env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), standin.baseUrl() + QStringLiteral("/analytics/batch"));
    env.insert(QStringLiteral("SONVALE_ANALYTICS_TOKEN"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), standin.baseUrl() + QStringLiteral("/crashlog/upload"));
    env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), standin.baseUrl() + QStringLiteral("/errors/1"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binary(), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    QByteArray output;
    ASSERT_TRUE(sv::test::waitUntil([&] {
        output += app.readAll();
        return output.contains("Settings loaded");
    }, 15000)) << output.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);

    const QByteArray intake = standin.get(QStringLiteral("/__standin/intakes/analytics"));
    const qsizetype opened = intake.indexOf("app_opened");
    const qsizetype quit = intake.indexOf("app_quit");
    const qsizetype closed = intake.indexOf("app_closed");
    EXPECT_GE(opened, 0) << intake.constData();
    EXPECT_GT(quit, opened);
    EXPECT_GT(closed, quit);
    EXPECT_FALSE(intake.contains("0123456789abcdef0123456789abcdef"));
}
