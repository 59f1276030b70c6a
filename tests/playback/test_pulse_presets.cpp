// The pulse presets: the preset table and the first preset data, preset and speed stepping, the arrows
// wrapping round, the half-volume rule, the 3 s debounced "pulse_vol_changed", and the listening record
// closed at volume 0 and opened again above it.
#include "ModelRecorder.h"
#include "PlaybackTestUtil.h"

#include "audio/players/LocalAudioPlayerManager.h"
#include "playback/PulseViewModel.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;

namespace {

// Runs the pulse view model on an offline engine and a manually advanced clock, so no test waits
// in real time or needs a sound device. The tests act on the model, then read the result from the
// player, the recorded events and the row models. The test framework builds a new fixture for each
// test, so each starts with no preset chosen and no events from another.
class PulseTest : public ::testing::Test {
protected:
    // Moves in steps of 100 ms and drains the event loop after each one, so work that falls due
    // halfway runs near its own time and not after one big jump. A value that is not a multiple of
    // 100 is rounded up: 250 moves the clock by 300.
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            clock.clock.advance(100);
            drainEvents();
        }
    }
    const PulseItem &preset(const QString &title) const
    {
        for (const auto &p : model.items())
            if (p.title == title)
                return p;
        // Static because a reference is returned: a plain local would be gone before the caller
        // reads it. An unknown title thus yields an empty item.
        static const PulseItem none;
        return none;
    }
    // A pending audio wins over the current one, so a choice can be checked right after the
    // selection, without moving the clock. With neither, the result is an empty string.
    QString played() const
    {
        return model.player().pendingAudio().value_or(model.player().currentAudio().value_or(QString()));
    }

    // The order of the members matters. The clock is built first and destroyed last, the player
    // needs the engine, and the record and the model take references to members above them.
    ScopedManualClock clock;
    std::unique_ptr<audio::Engine> engine = audio::Engine::createOffline(48000);
    audio::LocalAudioPlayerManager player{*engine, 0.0};
    RecordedAnalytics analytics;
    PulseAnalyticsManager record{analytics.manager};
    PulseViewModel model{player, record, analytics.manager};
};

} // namespace

TEST_F(PulseTest, PresetDataOnAFreshPlayer)
{
    const auto table = PulseViewModel::presetTable();
    // Fatal, because the reads below go up to row 8, which a shorter table would not have.
    ASSERT_EQ(table.size(), 9);
    EXPECT_EQ(table.at(2).title, QStringLiteral("C"));
    // The names follow row and speed: row 8 gives the 9, and speeds 0, 1 and 2 give 60, 67 and 74.
    // Row 2 at speed 1 is therefore "pulse_3_67_320".
    EXPECT_EQ(table.at(8).files.at(2).audioFileName, QStringLiteral("pulse_9_74_320"));
    EXPECT_EQ(table.at(8).files.at(2).parendId, QStringLiteral("I"));

    model.presetData();
    EXPECT_EQ(model.selectedPulseItem(), QStringLiteral("pulse_1_60_320"));
    ASSERT_TRUE(model.selectedItem());
    EXPECT_EQ(model.selectedItem()->title, QStringLiteral("A"));
    EXPECT_EQ(model.selectedPulseSpeedIndex(), 0);
    EXPECT_TRUE(preset(QStringLiteral("A")).files.at(0).isSelected);
    EXPECT_TRUE(player.canPlay);
    advance(3000); // the volume reaction ran with 0
    const auto events = analytics.events(QStringLiteral("pulse_vol_changed"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().properties->value(QStringLiteral("value")).toDouble(), 0.0);
}

TEST_F(PulseTest, PresetAndSpeedStepping)
{
    model.presetData();
    model.selectAudioFile(preset(QStringLiteral("A")).files.at(1)); // "A" at 2x
    EXPECT_EQ(played(), QStringLiteral("pulse_1_67_320"));
    model.select(preset(QStringLiteral("C"))); // another preset keeps the last speed
    EXPECT_EQ(played(), QStringLiteral("pulse_3_67_320"));
    EXPECT_EQ(record.pulseName, QStringLiteral("C"));
    EXPECT_EQ(record.speed, QStringLiteral("2x"));
    // The speed index goes from 1 to 2 here, and the next tap wraps it from 2 to 0.
    model.select(preset(QStringLiteral("C"))); // the selected preset steps its speed
    EXPECT_EQ(played(), QStringLiteral("pulse_3_74_320"));
    model.select(preset(QStringLiteral("C")));
    EXPECT_EQ(played(), QStringLiteral("pulse_3_60_320"));
    EXPECT_EQ(model.selectedPulseSpeedIndex(), 0);

    model.selectAudioFile(preset(QStringLiteral("A")).files.at(0));
    model.select(false); // previous from "A" wraps to "I"
    EXPECT_EQ(model.selectedItem()->title, QStringLiteral("I"));
    EXPECT_EQ(played(), QStringLiteral("pulse_9_60_320"));
    model.select(true); // next from "I" wraps to "A"
    EXPECT_EQ(model.selectedItem()->title, QStringLiteral("A"));

    QStringList types;
    for (const auto &e : analytics.events(QStringLiteral("pulse_type_changed")))
        types.append(e.properties->value(QStringLiteral("value")).toString());
    EXPECT_EQ(types, (QStringList{QStringLiteral("I"), QStringLiteral("A")}));
    const auto speeds = analytics.events(QStringLiteral("pulse_speed_changed"));
    // The four come from "A" at 2x, the two repeated taps on "C", and the return to "A" at its
    // first speed. Index 1 is thus the first repeated tap.
    ASSERT_EQ(speeds.size(), 4); // the taps on another preset and the arrows send none
    EXPECT_EQ(speeds.at(1).properties->value(QStringLiteral("value")), QStringLiteral("pulse_3_74_320"));
    EXPECT_EQ(speeds.at(1).properties->value(QStringLiteral("type")), QStringLiteral("C"));
}

TEST_F(PulseTest, HalfVolumeRuleAndOneDebouncedVolumeEvent)
{
    model.presetData();
    advance(3000);
    // The event caused by presetData has fired by now. Clearing it leaves only the volume changes
    // made below to be counted.
    analytics.client->clear();

    model.syncVolumeFromPlayer(); // a silent player opens at half volume
    EXPECT_FLOAT_EQ(model.volume(), 0.5f);
    EXPECT_DOUBLE_EQ(player.volume(), 0.5);
    EXPECT_FALSE(player.isPaused()); // raised from 0: the pulse starts
    model.setVolume(0.3f);
    model.syncVolumeFromPlayer(); // a sounding player keeps its volume
    EXPECT_FLOAT_EQ(model.volume(), 0.3f);

    // The values end with 0.7 after 0.8, so the check below tells the last volume from the highest
    // one.
    for (float v : {0.2f, 0.4f, 0.6f, 0.8f, 0.7f}) {
        model.setVolume(v);
        advance(500);
    }
    // The loop already waited 500 ms after the last change, so this makes 2900 ms, just short of
    // the 3000. The 200 ms below bring it to 3100 and the single event is due.
    advance(2400);
    EXPECT_TRUE(analytics.events(QStringLiteral("pulse_vol_changed")).isEmpty());
    advance(200);
    const auto events = analytics.events(QStringLiteral("pulse_vol_changed"));
    ASSERT_EQ(events.size(), 1);
    // The volume is a float, and 0.7f widened to double is about 0.69999999, hence the tolerance.
    EXPECT_NEAR(events.first().properties->value(QStringLiteral("value")).toDouble(), 0.7, 1e-6);
    EXPECT_EQ(events.first().properties->value(QStringLiteral("type")), QStringLiteral("A"));
    EXPECT_EQ(events.first().properties->value(QStringLiteral("speed")), QStringLiteral("pulse_1_60_320"));
}

TEST_F(PulseTest, VolumeToZeroClosesTheRecordAndRaisingItOpensANewOne)
{
    model.presetData();
    model.setVolume(0.6f);
    EXPECT_EQ(analytics.names().count(QStringLiteral("pulse_started")), 1);
    advance(5000);
    model.setVolume(0.0f);
    EXPECT_TRUE(player.isPaused());
    const auto activity = analytics.events(QStringLiteral("pulse_activity"));
    ASSERT_EQ(activity.size(), 1);
    // The record keeps the last audible volume, 0.6, and not the 0 that closed it.
    EXPECT_NEAR(activity.first().properties->value(QStringLiteral("last_vol")).toDouble(), 0.6, 1e-6);
    EXPECT_EQ(analytics.names().count(QStringLiteral("pulse_stop")), 1);
    EXPECT_FALSE(record.startedPulseDate);

    model.setVolume(0.4f);
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(player.currentAudio(), QStringLiteral("pulse_1_60_320")); // the same loop resumes
    // The count covers the whole test: one start from the 0.6 and one from the 0.4.
    EXPECT_EQ(analytics.names().count(QStringLiteral("pulse_started")), 2);
}

TEST_F(PulseTest, PresetAndSpeedModelsTellTheChangedRows)
{
    RowListModel &presets = *model.itemModel();
    RowListModel &speeds = *model.speedModel();
    // In fatal mode a broken model signal or index aborts the run at the moment it happens.
    QAbstractItemModelTester presetTester(&presets, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester speedTester(&speeds, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(presets.count(), 0); // nothing before presetData
    EXPECT_EQ(model.selectedItemTitle(), QString());

    model.presetData();
    ASSERT_EQ(presets.count(), 9);
    EXPECT_EQ(presets.value(0, "title"), QStringLiteral("A"));
    EXPECT_EQ(presets.value(0, "isSelected"), true);
    ASSERT_EQ(speeds.count(), 3);
    EXPECT_EQ(speeds.value(1, "title"), QStringLiteral("2x"));
    EXPECT_EQ(speeds.value(1, "audioFileName"), QStringLiteral("pulse_1_67_320"));
    EXPECT_EQ(model.selectedItemTitle(), QStringLiteral("A"));

    // Another speed of the preset: two speed rows change, the presets not at all.
    test::ModelRecorder presetLog(presets), speedLog(speeds);
    // The recorders were attached after presetData, so the rows it inserted are not in their logs.
    model.selectAudioFile(preset(QStringLiteral("A")).files.at(1));
    EXPECT_EQ(presetLog.take(), QStringList());
    EXPECT_EQ(speedLog.take(), (QStringList{QStringLiteral("data 0-0 isSelected"), QStringLiteral("data 1-1 isSelected")}));

    // Another preset: the mark moves between two preset rows, the speed row shows the new preset's.
    model.select(preset(QStringLiteral("C")));
    EXPECT_EQ(presetLog.take(), (QStringList{QStringLiteral("data 0-0 isSelected"), QStringLiteral("data 2-2 isSelected")}));
    // All three files belong to the preset, so the speed rows are replaced as a whole, while the
    // preset rows stay and only change their mark.
    EXPECT_EQ(speedLog.take(), (QStringList{QStringLiteral("remove 0-2"), QStringLiteral("insert 0-2")}));
    EXPECT_EQ(speeds.value(1, "audioFileName"), QStringLiteral("pulse_3_67_320"));
    // The speed index 1 is carried over from "A" to the new rows.
    EXPECT_EQ(speeds.value(1, "isSelected"), true);
    EXPECT_EQ(model.selectedItemTitle(), QStringLiteral("C"));
}
