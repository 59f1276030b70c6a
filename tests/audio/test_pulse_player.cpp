// The pulse loop player: gapless loop, a switch asked for while paused happens exactly at the loop's
// end, the playback gate, the volume law (node x output), playCurrent's listening record and delegate,
// and no click when the volume goes to 0 or the preset changes while it plays.
#include "PlayerTestUtil.h"

#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/PulseListeningAnalytics.h"

#include <gtest/gtest.h>

using namespace sv::audio;
using namespace sv::test;

namespace {

constexpr int kRate = 48000;

struct RecordingAnalytics final : PulseListeningAnalytics {
    QStringList calls;
    void setArtist(const QString &artist) override { calls << QStringLiteral("artist ") + artist; }
    void startSession() override { calls << QStringLiteral("startSession"); }
};

struct RecordingDelegate final {
    QStringList names;
    void connectTo(LocalAudioPlayerManager &pulse)
    {
        QObject::connect(&pulse, &LocalAudioPlayerManager::beatsPlayerDidStartPlayingAfterPause, &pulse,
                         [this](const QString &name) { names << name; });
    }
};

class PulsePlayerTest : public ::testing::Test {
protected:
    // Files are decoded off the main thread: waits until the one asked for is in place.
    static void waitForLoad(const LocalAudioPlayerManager &pulse)
    {
        ASSERT_TRUE(waitUntil([&] { return !pulse.isLoading(); }, 10000));
    }

    ScopedResources resources{QStringLiteral(SV_PLAYER_FIXTURES "/res")};
    std::unique_ptr<Engine> engine = Engine::createOffline(kRate);
    double full375 = fileToneLevel(playerFixture("res/pulse_1_60_320.m4a"), 375);
};

} // namespace

TEST_F(PulsePlayerTest, PlayCurrentStartsTheDefaultPulseLoopingWithoutAGap)
{
    ASSERT_GT(full375, 0.1);
    LocalAudioPlayerManager pulse(*engine, 0.0);
    RecordingAnalytics analytics;
    RecordingDelegate delegate;
    pulse.setAnalytics(&analytics);
    delegate.connectTo(pulse);
    pulse.canPlay = true;
    pulse.setVolume(0.5);
    EXPECT_TRUE(pulse.isPaused());

    QStringList lines;
    {
        StdoutCapture out;
        pulse.playCurrent();
        lines = out.lines();
    }
    waitForLoad(pulse);
    EXPECT_EQ(pulse.currentAudio(), QStringLiteral("pulse_1_60_320"));
    EXPECT_FALSE(pulse.isPaused());
    EXPECT_EQ(analytics.calls, (QStringList{QStringLiteral("artist lunebrook"), QStringLiteral("startSession")}));
    EXPECT_EQ(delegate.names, QStringList{QStringLiteral("pulse_1_60_320")});
    EXPECT_TRUE(lines.contains(QStringLiteral("\"🎵 Playing audio: pulse_1_60_320\"")));
    EXPECT_NEAR(pulse.currentTrackDuration(), 0.512, 0.001);

    // Four seconds: about eight passes; the level is volume squared throughout and no sample jumps.
    const auto s = renderFrames(*engine, 4 * kRate);
    const std::size_t window = 1536; // 32 ms, whole periods
    for (std::size_t from = 1024; from + window <= s.size() / 2; from += window)
        EXPECT_NEAR(toneAmplitude(s, 375, from, from + window), full375 * 0.25, 0.003) << double(from) / kRate;
    EXPECT_LT(maxStep(std::vector<float>(s.begin() + 2048, s.end())), 0.0035);
}

TEST_F(PulsePlayerTest, ASwitchAskedForWhilePausedHappensAtTheEndOfThePass)
{
    LocalAudioPlayerManager pulse(*engine, 1.0);
    pulse.canPlay = true;
    pulse.play(QStringLiteral("pulse_1_60_320"));
    waitForLoad(pulse);
    renderFrames(*engine, 12000); // a quarter of a pass
    pulse.pause();
    EXPECT_TRUE(pulse.isPaused());
    renderFrames(*engine, detail::kRampFrames); // faded out
    EXPECT_EQ(rmsLeft(renderFrames(*engine, 4800)), 0.0);

    pulse.play(QStringLiteral("pulse_2_60_320")); // resumes the paused pass first
    EXPECT_FALSE(pulse.isPaused());
    waitForLoad(pulse);
    EXPECT_EQ(pulse.currentAudio(), QStringLiteral("pulse_1_60_320"));
    EXPECT_EQ(pulse.pendingAudio(), QStringLiteral("pulse_2_60_320"));
    const auto length = std::int64_t(std::lround(pulse.currentTrackDuration() * kRate));
    const auto remaining = std::size_t(length - pulse.playerNode().framePosition());
    const auto s = renderFrames(*engine, 48000, 480);
    const std::size_t w = 1536; // 32 ms: whole periods of both tones
    EXPECT_GT(toneAmplitude(s, 375, remaining - w, remaining), 0.1);
    EXPECT_LT(toneAmplitude(s, 625, remaining - w, remaining), 0.002);
    EXPECT_LT(toneAmplitude(s, 375, remaining, remaining + w), 0.002);
    EXPECT_GT(toneAmplitude(s, 625, remaining, remaining + w), 0.1);
    EXPECT_EQ(pulse.currentAudio(), QStringLiteral("pulse_2_60_320"));
    EXPECT_FALSE(pulse.pendingAudio().has_value());
    // The new file loops on.
    const auto later = renderFrames(*engine, 48000);
    EXPECT_GT(toneAmplitude(later, 625, 24576, 24576 + w), 0.1);
}

TEST_F(PulsePlayerTest, GateVolumeZeroPauseAndStop)
{
    LocalAudioPlayerManager pulse(*engine, 0.0);
    LogCapture log;
    pulse.play(QStringLiteral("pulse_1_60_320")); // canPlay false
    EXPECT_FALSE(pulse.currentAudio().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Pulse Playback is disabled")));
    int completions = 0;
    pulse.pause([&] { ++completions; }); // gate closed: completion runs
    EXPECT_EQ(completions, 1);

    pulse.canPlay = true;
    pulse.pause([&] { ++completions; }); // idle: nothing, no completion
    EXPECT_EQ(completions, 1);
    pulse.setVolume(0.6);
    pulse.play(QStringLiteral("pulse_1_60_320"));
    waitForLoad(pulse);
    EXPECT_GT(rmsLeft(renderFrames(*engine, 4800)), 0.01);
    pulse.setVolume(0.0); // pauses
    EXPECT_TRUE(pulse.isPaused());
    pulse.setVolume(0.3); // only the volume
    EXPECT_TRUE(pulse.isPaused());
    renderFrames(*engine, detail::kRampFrames); // faded out
    EXPECT_EQ(rmsLeft(renderFrames(*engine, 4800)), 0.0);
    pulse.play(QStringLiteral("pulse_1_60_320")); // resumes
    EXPECT_FALSE(pulse.isPaused());
    renderFrames(*engine, 960);
    EXPECT_NEAR(toneAmplitude(renderFrames(*engine, 1536), 375, 0, 1536), full375 * 0.09, 0.003);

    pulse.stop();
    EXPECT_TRUE(pulse.isPaused());
    EXPECT_FALSE(pulse.currentAudio().has_value());
    renderFrames(*engine, detail::kRampFrames); // faded out
    EXPECT_EQ(rmsLeft(renderFrames(*engine, 4800)), 0.0);
    pulse.play(QStringLiteral("no_such_pulse"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error: no_such_pulse.m4a not found")));
    pulse.play(QStringLiteral("../res/pulse_1_60_320"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error: ../res/pulse_1_60_320.m4a not found")));
}

TEST_F(PulsePlayerTest, VolumeToZeroAndAPresetSwitchWhilePlayingFadeOutOverTheRampInsteadOfCutting)
{
    const double full625 = fileToneLevel(playerFixture("res/pulse_2_60_320.m4a"), 625);
    ASSERT_GT(full625, 0.1);
    const double gain = 0.7 * 0.7;
    // The steepest step each tone takes by itself at this gain.
    const double step375 = full375 * gain * 2 * std::numbers::pi * 375 / kRate;
    const double step625 = full625 * gain * 2 * std::numbers::pi * 625 / kRate;
    const std::size_t ramp = detail::kRampFrames;
    auto join = [](std::vector<float> a, const std::vector<float> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    for (const bool switchPreset : {false, true}) {
        LocalAudioPlayerManager pulse(*engine, 0.0);
        pulse.canPlay = true;
        pulse.setVolume(0.7);
        pulse.play(QStringLiteral("pulse_1_60_320"));
        waitForLoad(pulse);
        const auto before = renderFrames(*engine, 4800 + 123, 256);
        if (switchPreset) {
            pulse.play(QStringLiteral("pulse_2_60_320")); // at once: the new loop starts as the old fades out
            waitForLoad(pulse);
        } else {
            pulse.setVolume(0.0); // pauses at once
        }
        const auto after = renderFrames(*engine, 4800, 256);
        const auto all = join(before, after);
        // No step larger than steady playback takes (plus the new loop's own, beside the fading one).
        const double steady = maxStep(before);
        EXPECT_GT(steady, step375 * 0.9);
        const double bound = switchPreset ? steady + step625 * 1.1 : steady * 1.05;
        EXPECT_LE(maxStep(all), bound) << "switch " << switchPreset;
        // Sample by sample: the old loop is gone after the ramp, not before it.
        EXPECT_GT(std::fabs(after[2 * (ramp / 2)]) + std::fabs(after[2 * (ramp / 2 + 32)]), 0.0) << switchPreset;
        const std::size_t w = 1536;
        EXPECT_LT(toneAmplitude(after, 375, ramp, ramp + w), 0.002) << switchPreset;
        if (switchPreset)
            EXPECT_NEAR(toneAmplitude(after, 625, ramp, ramp + w), full625 * gain, 0.004);
        else
            EXPECT_EQ(rmsLeft(after, ramp), 0.0);
        pulse.stop();
        renderFrames(*engine, 4800);
    }
}
