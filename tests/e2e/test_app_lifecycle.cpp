// The real binary: starts, reads its settings and quits cleanly on a termination signal.

#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Yields an empty string when the variable is unset; the process then cannot start, and `start()`
// returns false.
QString binary() { return qEnvironmentVariable("SONVALE_BINARY"); }

// The application's environment with its home, configuration, cache and data inside `home`.
QProcessEnvironment appEnvironment(const QTemporaryDir &home)
{
    // Starts from a copy of the test's own environment, and each insert replaces an inherited
    // value of the same name, so the listener's real folders are not used.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The application started in `env`, running until it has printed `line`.
struct RunningApp {
    QProcess process;
    // Everything read so far: `readAll()` empties the process's buffer, so text not kept here
    // would be lost to later checks.
    QByteArray output;

    bool start(const QProcessEnvironment &env, const QByteArray &line)
    {
        process.setProcessEnvironment(env);
        // Standard error joins standard output, so `line` is found whichever stream carries it.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(binary(), {});
        if (!process.waitForStarted(5000))
            return false;
        // Searches the accumulated text, not the newest chunk, because one read may end in the
        // middle of `line`.
        return sv::test::waitUntil([&] {
            output += process.readAll();
            return output.contains(line);
        }, 15000);
    }

    // Sends `signalNumber` and waits for the process to end.
    bool stop(int signalNumber)
    {
        ::kill(pid_t(process.processId()), signalNumber);
        const bool ended = process.waitForFinished(10000);
        // Collects what was written after the last poll in `start()`, which includes anything
        // printed while quitting.
        output += process.readAll();
        return ended;
    }
};

} // namespace

class AppLifecycle : public ::testing::TestWithParam<int> {};

TEST_P(AppLifecycle, StartsWithItsSettingsAndQuitsCleanlyOnASignal)
{
    QTemporaryDir home;
    QFile conf(home.filePath(QStringLiteral("sonvale.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[backend]\nbaseUrl=http://127.0.0.1:9/\n");
    // Closing flushes the buffered text to disk before the program is launched to read it.
    conf.close();

    auto env = appEnvironment(home);
    env.insert(QStringLiteral("SONVALE_CONFIG"), conf.fileName());
    RunningApp app;
    // The awaited line repeats the address written to the file above, so it also shows that the
    // setting was taken from there.
    ASSERT_TRUE(app.start(env, "started; backend http://127.0.0.1:9/")) << app.output.constData();

    ASSERT_TRUE(app.stop(GetParam()));
    // A process ended by a signal's default action would count as `CrashExit`, so this shows that
    // the program handled the signal.
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
    EXPECT_TRUE(app.output.contains("Sonvale quit")) << app.output.constData();
}

INSTANTIATE_TEST_SUITE_P(Signals, AppLifecycle, ::testing::Values(SIGTERM, SIGINT));

TEST(AppTelemetry, TheLaunchAndTheQuitReachTheAnalyticsIntake)
{
    sv::test::Standin standin;
    // Declared before `app`, so the process object is destroyed before the folder is removed.
    QTemporaryDir home;
    auto env = appEnvironment(home);
    env.insert(QStringLiteral("SONVALE_BACKEND_BASEURL"), standin.baseUrl());
    env.insert(QStringLiteral("SONVALE_ANALYTICS_ENDPOINT"), standin.baseUrl() + QStringLiteral("/analytics/batch"));
    env.insert(QStringLiteral("SONVALE_ANALYTICS_TOKEN"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    env.insert(QStringLiteral("SONVALE_CRASHLOG_ENDPOINT"), standin.baseUrl() + QStringLiteral("/crashlog/upload"));
    env.insert(QStringLiteral("SONVALE_ERRORS_ENDPOINT"), standin.baseUrl() + QStringLiteral("/errors/1"));
    RunningApp app;
    ASSERT_TRUE(app.start(env, "Settings loaded")) << app.output.constData();
    ASSERT_TRUE(app.stop(SIGTERM));
    EXPECT_EQ(app.process.exitCode(), 0);

    // Fetched only after the process has ended, so events sent during the quit are included.
    const QByteArray intake = standin.get(QStringLiteral("/__standin/intakes/analytics"));
    const qsizetype opened = intake.indexOf("app_opened");
    const qsizetype quit = intake.indexOf("app_quit");
    const qsizetype closed = intake.indexOf("app_closed");
    EXPECT_GE(opened, 0) << intake.constData();
    // A missing event has index -1: with `opened` at 40 and no quit event, -1 > 40 fails, so this
    // checks presence as well as order.
    EXPECT_GT(quit, opened);
    EXPECT_GT(closed, quit);
    EXPECT_FALSE(intake.contains("0123456789abcdef0123456789abcdef"));
}
