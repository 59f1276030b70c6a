/*
 * Checks how a pulse session turns into analytics events and console lines, with a recording
 * client in place of the real one and a clock moved by hand. The tests fill the record's optional
 * fields, call startSession and endSession, then read back what the client tracked and what was
 * printed. A session needs a start date, artist, pulse name, last volume and speed before its end
 * is sent. Times come from the manual clock, so durations are exact.
 */
#include "ManualClock.h"
#include "TestSupport.h"
#include "test_telemetry_fakes.h"

#include "services/telemetry/PulseAnalyticsManager.h"

#include <gtest/gtest.h>

using namespace sv;
using test::RecordingAnalyticsClient;

namespace {

class PulseAnalyticsTest : public ::testing::Test {
protected:
    PulseAnalyticsTest()
    {
        engine->setClient(client);
        AnalyticManager manager(AnalyticEngineList{engine});
        manager.initializeEngines(QStringLiteral("token"));
        // Drops whatever engine setup recorded, so the counts and indexes in the tests cover
        // session events alone.
        client->clear();
        record = std::make_unique<PulseAnalyticsManager>(manager);
    }

    // Declared first, so the manual clock is constructed before the other members and destroyed
    // after them.
    test::ScopedManualClock time;
    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    std::shared_ptr<ProductAnalyticsEngine> engine = std::make_shared<ProductAnalyticsEngine>();
    std::unique_ptr<PulseAnalyticsManager> record;
};

} // namespace

TEST_F(PulseAnalyticsTest, EachMissingFieldPrintsItsMessageAndSendsNothing)
{
    // Fields are checked in order; each case leaves out one and fills every one before it.
    const QStringList messages = {QStringLiteral("Pulse was not started"), QStringLiteral("Artist is not set"),
                                  QStringLiteral("Pulse name is not set"), QStringLiteral("Last volume is not set"),
                                  QStringLiteral("Speed is not set")};
    for (int missing = 0; missing < messages.size(); ++missing) {
        // Clears the previous pass's values. With missing = 2, only the date and artist are then
        // filled, so the pulse name is the first gap found.
        record->reset();
        if (missing > 0)
            record->startedPulseDate = time.clock.now();
        if (missing > 1)
            record->artist = PulseArtist::lunebrook;
        if (missing > 2)
            record->pulseName = QStringLiteral("B");
        if (missing > 3)
            record->lastVolume = 0.6;
        // A new capture for each pass, so the comparison sees one message and not those of earlier
        // passes.
        test::StdoutCapture out;
        record->endSession();
        EXPECT_EQ(out.lines(), QStringList{messages[missing]});
    }
    // Checked once after the loop, as calls from any of the five passes would still be recorded
    // here.
    EXPECT_TRUE(client->calls().isEmpty());
}

TEST_F(PulseAnalyticsTest, StartWithoutArtistStampsTheDateOnly)
{
    // Capturing starts before startSession, so the single expected line also shows that starting
    // without an artist prints nothing.
    test::StdoutCapture out;
    record->startSession();
    EXPECT_TRUE(record->startedPulseDate.has_value());
    record->endSession();
    EXPECT_EQ(out.lines(), QStringList{QStringLiteral("Artist is not set")});
    EXPECT_TRUE(client->calls().isEmpty());
}

TEST_F(PulseAnalyticsTest, FullSessionSendsActivityThenStop)
{
    time.clock.setWallClock(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 0)));
    const double startSeconds = double(time.clock.now().toMSecsSinceEpoch()) / 1000.0;

    test::StdoutCapture out;
    // The artist must be set before the start because pulse_started carries it; the other fields
    // are needed only by the end.
    record->artist = PulseArtist::lunebrook;
    record->startSession();
    record->pulseName = QStringLiteral("B");
    record->speed = QStringLiteral("2x");
    record->lastVolume = 0.6;
    // 300000 + 30500 = 330500 ms, which is the 330.5 seconds expected in sec_played, stop_time and
    // the printed duration.
    time.clock.advance(5 * 60 * 1000 + 30500); // 10:05:30.5
    record->endSession();

    const auto tracked = client->tracked();
    // An assertion rather than an expectation, since the indexing below needs all three entries.
    ASSERT_EQ(tracked.size(), 3);
    EXPECT_EQ(tracked[0].text, QStringLiteral("pulse_started"));
    EXPECT_EQ(tracked[0].properties, (AnalyticProperties{{QStringLiteral("artist"), QStringLiteral("lunebrook")}}));

    EXPECT_EQ(tracked[1].text, QStringLiteral("pulse_activity"));
    const AnalyticProperties activity = tracked[1].properties.value_or(AnalyticProperties{});
    // The seven lookups below cover every key, so the size check catches an extra property.
    EXPECT_EQ(activity.size(), 7);
    EXPECT_EQ(activity.value(QStringLiteral("sec_played")), QVariant(330.5));
    EXPECT_EQ(activity.value(QStringLiteral("artist")), QVariant(QStringLiteral("lunebrook")));
    EXPECT_EQ(activity.value(QStringLiteral("pulse_name")), QVariant(QStringLiteral("B")));
    EXPECT_EQ(activity.value(QStringLiteral("start_time")), QVariant(startSeconds));
    EXPECT_EQ(activity.value(QStringLiteral("stop_time")), QVariant(startSeconds + 330.5));
    EXPECT_EQ(activity.value(QStringLiteral("last_vol")), QVariant(0.6));
    EXPECT_EQ(activity.value(QStringLiteral("speed")), QVariant(QStringLiteral("2x")));

    EXPECT_EQ(tracked[2].text, QStringLiteral("pulse_stop"));
    EXPECT_EQ(tracked[2].properties, (AnalyticProperties{{QStringLiteral("artist"), QStringLiteral("lunebrook")}}));

    EXPECT_EQ(out.lines(), (QStringList{QStringLiteral("Pulse started with artist: lunebrook"),
                                        QStringLiteral("Pulse stopped with artist: lunebrook, duration: 330.5 seconds, "
                                                       "last volume: 0.6, speed: 2x")}));

    // The record stays until the caller resets it.
    EXPECT_TRUE(record->startedPulseDate && record->artist && record->pulseName && record->lastVolume && record->speed);
    record->reset();
    // One field left set would make the whole condition true, so this requires all five to be
    // empty.
    EXPECT_FALSE(record->startedPulseDate || record->artist || record->pulseName || record->lastVolume || record->speed);
}

TEST_F(PulseAnalyticsTest, RestartDropsTheEarlierStart)
{
    record->artist = PulseArtist::lunebrook;
    record->pulseName = QStringLiteral("A");
    record->speed = QStringLiteral("1x");
    record->lastVolume = 1.0;
    record->startSession();
    time.clock.advance(60000);
    // Starting again replaces the date: the end comes 2 seconds after this call, so the session
    // lasts 2.0 seconds and not 62.
    record->startSession();
    time.clock.advance(2000);
    // Capturing begins after both starts, which leaves the stop message as the first line.
    test::StdoutCapture out;
    record->endSession();
    const auto tracked = client->tracked();
    // Two starts, one activity and one stop: the replaced session sends no activity or stop of its
    // own.
    ASSERT_EQ(tracked.size(), 4);
    EXPECT_EQ(tracked[1].text, QStringLiteral("pulse_started"));
    EXPECT_EQ(tracked[2].properties->value(QStringLiteral("sec_played")), QVariant(2.0));
    EXPECT_EQ(out.lines().value(0), QStringLiteral("Pulse stopped with artist: lunebrook, duration: 2.0 seconds, "
                                                   "last volume: 1.0, speed: 1x"));
}
