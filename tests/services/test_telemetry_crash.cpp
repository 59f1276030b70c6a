/*
 * Checks how CrashlyticsManager passes one failure on to two clients, a crash log and an error
 * event service. Both are fakes that write to one shared journal, so the tests can compare the
 * order of calls across them. A report takes its user id from the ConfigurationService and arrives
 * as three calls, which expectReport verifies. The remaining tests cover start-up and absent
 * clients.
 */
#include "TestSupport.h"
#include "test_telemetry_fakes.h"

#include "platform/BuildSettings.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sv;
using test::CrashJournal;

namespace {

class CrashReportingTest : public ::testing::Test {
protected:
    // The members declared below are already built when this body runs, so both clients can safely
    // take a reference to the same journal.
    CrashReportingTest()
    {
        crash.setClients(std::make_shared<test::RecordingCrashLogClient>(journal),
                         std::make_shared<test::RecordingErrorEventClient>(journal));
    }

    // The three calls of one report: captured event, log line, recorded error.
    void expectReport(const QList<test::CrashCall> &calls, const QString &captureOp, const ReportError &error,
                      const QString &message = {})
    {
        // Stops the helper before the indexes below would read past a shorter list.
        ASSERT_EQ(calls.size(), 3);
        EXPECT_EQ(calls[0].op, captureOp);
        // A logged text is captured as a message, a recorded error as an error. The last of the
        // three calls carries a ReportError in both cases.
        if (captureOp == QLatin1String("captureMessage"))
            EXPECT_EQ(calls[0].text, message);
        else
            EXPECT_EQ(calls[0].error, error);
        EXPECT_EQ(calls[0].scope.userId, error.userId);
        // The tag is expected even when nobody is signed in; its value is then empty, and the log
        // line is just "userId: ".
        EXPECT_EQ(calls[0].scope.tags, (QMap<QString, QString>{{QStringLiteral("user_id"), error.userId}}));
        EXPECT_EQ(calls[1].op, QStringLiteral("log"));
        EXPECT_EQ(calls[1].text, QStringLiteral("userId: ") + error.userId);
        EXPECT_EQ(calls[2].op, QStringLiteral("record"));
        EXPECT_EQ(calls[2].error, error);
    }

    test::TempHome home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    CrashJournal journal;
    CrashlyticsManager crash{config};
};

} // namespace

TEST_F(CrashReportingTest, LogReachesBothClientsSignedInAndOut)
{
    // Every round gets its own journal and clients, so the expected count of three calls starts
    // from zero.
    for (const QString &userId : {QString(), QStringLiteral("u-42")}) {
        CrashJournal fresh;
        crash.setClients(std::make_shared<test::RecordingCrashLogClient>(fresh),
                         std::make_shared<test::RecordingErrorEventClient>(fresh));
        config.setUserId(userId);
        const QString message = QStringLiteral("Failed to get access token to request a track.");
        crash.log(message);
        // A plain message has no error of its own, so it is reported under the domain "sonvale"
        // with the code -1001.
        expectReport(fresh.calls(), QStringLiteral("captureMessage"),
                     ReportError{QStringLiteral("sonvale"), -1001, message, userId}, message);
    }
}

TEST_F(CrashReportingTest, RecordKeepsTheErrorsDomainAndCode)
{
    config.setUserId(QStringLiteral("u-7"));
    // Domain, code and message must arrive unchanged, -1009 included; the manager adds nothing but
    // the user id.
    crash.record(ErrorInfo{QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("The Internet connection appears to be offline.")});
    expectReport(journal.calls(), QStringLiteral("captureError"),
                 ReportError{QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("The Internet connection appears to be offline."),
                             QStringLiteral("u-7")});
}

TEST_F(CrashReportingTest, ReportsFromOtherThreadsCarryTheCurrentUser)
{
    // The id is set twice to show that the report uses the value current at that moment, "u-2".
    config.setUserId(QStringLiteral("u-1"));
    config.setUserId(QStringLiteral("u-2"));
    std::thread worker([&] { crash.log(QStringLiteral("background failure")); });
    worker.join();
    const auto calls = journal.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[2].error.userId, QStringLiteral("u-2"));
}

TEST_F(CrashReportingTest, WithoutClientsReportsAreDropped)
{
    // With both clients removed, log and record must simply return, and the fixture's journal
    // stays empty.
    crash.setClients(nullptr, nullptr);
    crash.log(QStringLiteral("nobody listens"));
    crash.record(ErrorInfo{QStringLiteral("d"), 1, {}});
    EXPECT_TRUE(journal.calls().isEmpty());
}

TEST_F(CrashReportingTest, LaunchConfiguresCrashLogThenStartsErrorEvents)
{
    const QByteArray address = "https://0123456789abcdef0123456789abcdef@ingest.example.org/42";
    qputenv("SONVALE_CRASH_ERROREVENTADDRESS", address);
    // The settings are read again so that the address is known when the clients start, and once
    // more below so that it does not linger.
    platform::BuildSettings::reload();
    crash.startClients(defaults);
    qunsetenv("SONVALE_CRASH_ERROREVENTADDRESS");
    platform::BuildSettings::reload();

    // The crash log has to be configured before error events start.
    EXPECT_EQ(journal.ops(), (QStringList{QStringLiteral("configure"), QStringLiteral("start")}));
    // Starting the clients also writes this flag to the defaults passed in; on macOS it makes an
    // application crash on uncaught exceptions.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("NSApplicationCrashOnExceptions")));
    // value(1) gives an empty entry if the second call is missing, so the checks fail without an
    // invalid index.
    const auto options = journal.calls().value(1).options;
    EXPECT_EQ(options.address, QString::fromLatin1(address));
    EXPECT_EQ(options.appHangTimeoutSeconds, 3.0);
    EXPECT_TRUE(options.sendDefaultPersonalData);
}
