// The onboarding guide player: fade-in steps, the low-pass following frequency and detune only for the
// "onboarding" sound, a crossfade to another sound at once, pause with fade and a resumed sound that
// keeps repeating, a pause that comes during a crossfade.
#include "PlayerTestUtil.h"

#include "audio/players/OnboardingPlayer.h"

#include <gtest/gtest.h>

using namespace sv::audio;
using namespace sv::test;
using File = OnboardingPlayer::AudioFileName;

namespace {

constexpr int kRate = 48000;

class OnboardingPlayerTest : public ::testing::Test {
protected:
    // One clock step with its sound.
    std::vector<float> step(int ms = 100)
    {
        clock.clock.advance(ms);
        return renderFrames(*engine, kRate * ms / 1000, 480);
    }
    // Files are decoded off the main thread: waits until the one asked for is in place.
    static void waitForLoad(const OnboardingPlayer &p)
    {
        ASSERT_TRUE(waitUntil([&] { return !p.isLoading(); }, 10000));
    }

    ScopedManualClock clock;
    ScopedResources resources{QStringLiteral(SV_PLAYER_FIXTURES "/res")};
    std::unique_ptr<Engine> engine = Engine::createOffline(kRate);
};

} // namespace

TEST_F(OnboardingPlayerTest, FadesInIn11StepsWithTheFilterActive)
{
    OnboardingPlayer p(*engine, 0.5, 1.0);
    p.play(File::onboarding);
    waitForLoad(p);
    EXPECT_FALSE(p.eq().bypass());
    EXPECT_EQ(p.eq().frequency(), 8000.0f);
    EXPECT_EQ(p.currentPlayer().volume(), 0.0f);
    for (int i = 0; i <= 10; ++i) {
        step();
        EXPECT_NEAR(p.currentPlayer().volume(), 0.05 * i, 1e-6) << i;
    }
    // Node 0.5 times output 0.5.
    const auto s = step();
    EXPECT_NEAR(toneAmplitude(s, 400, 2400, 4800), fileToneLevel(playerFixture("res/onboarding.mp3"), 400) * 0.25, 0.004);
}

TEST_F(OnboardingPlayerTest, CutoffFollowsFrequencyAndDetuneOnlyForTheOnboardingSound)
{
    OnboardingPlayer p(*engine, 0.5, 1.0);
    p.play(File::onboarding);
    waitForLoad(p);
    struct Case {
        float frequency, detune, cutoff;
    };
    for (const Case c : {Case{1000, 100, 1059.46f}, Case{10, 0, 20}, Case{30000, 0, 24000}, Case{1000, -1200, 500}}) {
        p.setFrequency(c.frequency);
        p.setDetune(c.detune);
        EXPECT_NEAR(p.eq().frequency(), c.cutoff, 0.01) << c.frequency << " " << c.detune;
        EXPECT_FALSE(p.eq().bypass());
    }

    OnboardingPlayer squares(*engine, 0.5, 1.0);
    squares.play(File::two);
    waitForLoad(squares);
    squares.setFrequency(1000);
    EXPECT_EQ(squares.frequency(), 1000.0f);
    EXPECT_TRUE(squares.eq().bypass());
    EXPECT_EQ(squares.eq().frequency(), 8000.0f);
    EXPECT_EQ(OnboardingPlayer::audioFileName(QStringLiteral("3")), File::three);
    EXPECT_FALSE(OnboardingPlayer::audioFileName(QStringLiteral("5")).has_value());
}

TEST_F(OnboardingPlayerTest, AnotherSoundCrossfadesAtOnce)
{
    OnboardingPlayer p(*engine, 1.0, 1.0);
    const double full300 = fileToneLevel(playerFixture("res/1.mp3"), 300);
    const double full500 = fileToneLevel(playerFixture("res/2.mp3"), 500);
    p.play(File::one);
    waitForLoad(p);
    for (int i = 0; i < 15; ++i)
        step();
    p.play(File::two);
    EXPECT_TRUE(p.isCrossfading());
    waitForLoad(p);
    for (int i = 0; i <= 10; ++i) {
        const auto s = step();
        // 2400-frame halves hold whole periods of 300 and 500 Hz.
        EXPECT_NEAR(toneAmplitude(s, 300, 2400, 4800), full300 * (1.0 - i / 10.0), 0.004) << i;
        EXPECT_NEAR(toneAmplitude(s, 500, 2400, 4800), full500 * i / 10.0, 0.004) << i;
    }
    EXPECT_FALSE(p.isCrossfading());
    EXPECT_EQ(p.currentAudio(), File::two);
    EXPECT_TRUE(p.isTrackTimerArmed());
}

TEST_F(OnboardingPlayerTest, PauseWithFadeAndAResumedSoundKeepsRepeating)
{
    OnboardingPlayer p(*engine, 1.0, 1.0);
    int completions = 0;
    p.pauseWithFade([&] { ++completions; }); // idle
    EXPECT_EQ(completions, 0);

    p.play(File::onboarding); // 14 s: its crossfade is due after 3 s
    waitForLoad(p);
    for (int i = 0; i < 10; ++i)
        step();
    p.pauseWithFade([&] { ++completions; });
    EXPECT_FALSE(p.isTrackTimerArmed());
    for (int i = 0; i < 11; ++i)
        step();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(p.isPaused());
    EXPECT_EQ(rmsLeft(step()), 0.0);

    PlayerNode *before = &p.currentPlayer();
    p.play(File::onboarding); // resumes at about 2 s into the pass
    EXPECT_FALSE(p.isPaused());
    EXPECT_TRUE(p.isTrackTimerArmed());
    for (int i = 0; i < 25; ++i)
        step();
    EXPECT_NE(&p.currentPlayer(), before); // the crossfade into the next pass ran
    EXPECT_EQ(p.currentAudio(), File::onboarding);
    EXPECT_TRUE(p.isTrackTimerArmed());
    EXPECT_GT(rmsLeft(step()), 0.05);
}

TEST_F(OnboardingPlayerTest, APauseDuringACrossfadeSilencesBothAndTheIncomingSoundResumes)
{
    OnboardingPlayer p(*engine, 1.0, 1.0);
    const double full300 = fileToneLevel(playerFixture("res/1.mp3"), 300);
    const double full500 = fileToneLevel(playerFixture("res/2.mp3"), 500);
    p.play(File::one);
    waitForLoad(p);
    for (int i = 0; i < 15; ++i)
        step();
    p.play(File::two);
    waitForLoad(p);
    for (int i = 0; i < 6; ++i) // half way: both at about half
        step();
    int completions = 0;
    p.pauseWithFade([&] { ++completions; });
    double last300 = 1, last500 = 1;
    for (int i = 0; i <= 10; ++i) { // both fade out together, from where they were
        const auto s = step();
        const double a = toneAmplitude(s, 300, 2400, 4800), b = toneAmplitude(s, 500, 2400, 4800);
        EXPECT_LE(a, std::min(last300, full300 * 0.55) + 0.004) << i;
        EXPECT_LE(b, std::min(last500, full500 * 0.55) + 0.004) << i;
        last300 = a;
        last500 = b;
    }
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(p.isPaused());
    EXPECT_FALSE(p.isCrossfading());
    EXPECT_EQ(p.currentAudio(), File::two);
    for (int i = 0; i < 30; ++i) // the engine is paused: nothing sounds
        EXPECT_EQ(rmsLeft(step()), 0.0) << i;

    p.play(File::two); // the incoming pass resumes, fading in, and repeats
    EXPECT_FALSE(p.isPaused());
    EXPECT_TRUE(p.isTrackTimerArmed());
    for (int i = 0; i < 11; ++i)
        step();
    const auto s = step();
    EXPECT_NEAR(toneAmplitude(s, 500, 2400, 4800), full500, 0.004);
    EXPECT_LT(toneAmplitude(s, 300, 2400, 4800), 0.002);
}

// A pause fades each node from the volume it has at that moment: during a fade-in, and during another
// pause's fade-out, the guide never jumps up before it goes down.
TEST_F(OnboardingPlayerTest, APauseFadesFromWhereTheNodeIs)
{
    const double full = fileToneLevel(playerFixture("res/1.mp3"), 300);
    struct Case {
        const char *name;
        int fadeInSteps;     // steps of the fade-in before the first pause
        int firstPauseSteps; // steps of the first pause's fade-out before a second pause (-1: none)
    };
    for (const Case c : {Case{"pause during the fade-in", 4, -1}, Case{"second pause during the fade-out", 11, 4},
                         Case{"second pause during a fade-in's pause", 3, 2}}) {
        SCOPED_TRACE(c.name);
        OnboardingPlayer p(*engine, 0.5, 1.0);
        p.play(File::one);
        waitForLoad(p);
        for (int i = 0; i < c.fadeInSteps; ++i)
            step();
        int completions = 0;
        EXPECT_TRUE(p.pauseWithFade([&] { ++completions; }));
        if (c.firstPauseSteps >= 0) {
            for (int i = 0; i < c.firstPauseSteps; ++i)
                step();
            EXPECT_TRUE(p.pauseWithFade([&] { ++completions; }));
        }
        // From here on the node only goes down, sample by sample in level: each 100 ms block's tone is
        // at most the one before, and never above what the node had when the last pause came.
        const float from = p.currentPlayer().volume();
        EXPECT_LE(from, 0.5f);
        double last = full * from * 0.5 + 0.004;
        for (int i = 0; i <= 10; ++i) {
            const auto s = step();
            EXPECT_LE(p.currentPlayer().volume(), from) << i;
            EXPECT_NEAR(p.currentPlayer().volume(), from - from * i / 10.0f, 1e-6) << i;
            for (std::size_t w = 0; w + 2400 <= s.size() / 2; w += 2400) {
                const double level = toneAmplitude(s, 300, w, w + 2400);
                EXPECT_LE(level, last + 0.004) << i << " " << w;
                last = std::min(last, level + 0.004);
            }
        }
        EXPECT_EQ(completions, c.firstPauseSteps >= 0 ? 2 : 1);
        EXPECT_TRUE(p.isPaused());
        EXPECT_EQ(rmsLeft(step()), 0.0);
        EXPECT_FALSE(p.pauseWithFade([&] { ++completions; })); // nothing left to fade
    }
}

// Two pauses during a crossfade: both nodes fade from where they are and the incoming pass is the one
// that resumes.
TEST_F(OnboardingPlayerTest, ADoublePauseDuringACrossfadeResumesTheIncomingPass)
{
    OnboardingPlayer p(*engine, 1.0, 1.0);
    const double full500 = fileToneLevel(playerFixture("res/2.mp3"), 500);
    p.play(File::one);
    waitForLoad(p);
    for (int i = 0; i < 15; ++i)
        step();
    p.play(File::two);
    waitForLoad(p);
    for (int i = 0; i < 6; ++i)
        step();
    PlayerNode *incoming = &p.nextPlayer();
    EXPECT_TRUE(p.pauseWithFade());
    for (int i = 0; i < 3; ++i)
        step();
    const float outgoingAt = p.currentPlayer().volume(), incomingAt = p.nextPlayer().volume();
    EXPECT_TRUE(p.pauseWithFade());
    for (int i = 0; i <= 10; ++i) {
        step();
        EXPECT_LE(p.currentPlayer().volume() + p.nextPlayer().volume(), outgoingAt + incomingAt + 1e-6) << i;
    }
    EXPECT_TRUE(p.isPaused());
    EXPECT_EQ(&p.currentPlayer(), incoming);
    EXPECT_EQ(p.currentAudio(), File::two);

    p.play(File::two);
    for (int i = 0; i < 11; ++i)
        step();
    const auto s = step();
    EXPECT_NEAR(toneAmplitude(s, 500, 2400, 4800), full500, 0.004);
    EXPECT_LT(toneAmplitude(s, 300, 2400, 4800), 0.002);
}
