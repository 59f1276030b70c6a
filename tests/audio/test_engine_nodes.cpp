// The node layer, rendered offline and checked sample by sample: gain ramps, gapless loops with a
// pending buffer switched in at the wrap, the mixer, the low-pass band and its bypass, the outputs.
#include "AudioTestUtil.h"

#include "audio/engine/Engine.h"
#include "audio/engine/Output.h"
#include "audio/engine/Queues.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sv::audio;
using namespace sv::test;

namespace {

struct Graph {
    std::unique_ptr<Engine> engine = Engine::createOffline(48000);
    PlayerNode player{*engine};
    MixerNode mixer{*engine};
    Graph()
    {
        engine->connect(player, mixer);
        engine->connect(mixer, engine->mainMixer());
    }
};

// The largest change between neighbouring samples of the left channel.
double largestStep(const std::vector<float> &s)
{
    double step = 0;
    for (std::size_t i = 2; i < s.size(); i += 2)
        step = std::max(step, double(std::abs(s[i] - s[i - 2])));
    return step;
}

// Whether this system makes pages present on request (else a ring's pages come as they are written).
bool systemPopulatesPages()
{
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    void *probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const bool can = probe != MAP_FAILED && madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    if (probe != MAP_FAILED)
        munmap(probe, page);
    return can;
#else
    return false;
#endif
}

} // namespace

TEST(EngineGain, SteppedFadesAreRampedWithoutClicks)
{
    // A constant signal makes the output the gain curve itself. A fade stepped every 50 ms (as the
    // players step it) must move each sample by at most one ramp's share of the step, for a player
    // node's volume and for a mixer's output volume, whatever the render block size.
    for (int block : {256, 1024, 4096}) {
        for (bool onMixer : {false, true}) {
            Graph g;
            const float level = 0.5f;
            g.player.scheduleBuffer(makeBuffer(4800, [&](int) { return level; }), PlayerNode::Loop::loops);
            g.player.play();
            std::vector<float> all;
            const int steps = 20;
            for (int i = 0; i <= steps; ++i) {
                const float v = 1.0f - float(i) / steps;
                onMixer ? g.mixer.setOutputVolume(v) : g.player.setVolume(v);
                auto part = renderFrames(*g.engine, 2400, block);
                all.insert(all.end(), part.begin(), part.end());
            }
            const double perStep = level * (1.0 / steps);
            EXPECT_LE(largestStep(all), perStep / detail::kRampFrames * 1.01 + 1e-7) << block << " " << onMixer;
            EXPECT_NEAR(all[all.size() - 2], 0.0f, 1e-6); // reached the last target
            // Halfway through the fade the level follows the steps (no lag beyond one ramp).
            EXPECT_NEAR(all[2 * (10 * 2400 + 1000)], level * 0.5f, 1e-4);
        }
    }
}

TEST(EngineLoop, WrapsSampleExactlyAndSwitchesPendingBufferAtTheWrap)
{
    Graph g;
    const int lengthA = 1000, lengthB = 700;
    auto a = makeBuffer(lengthA, [](int i) { return 0.001 * i - 0.4; }); // every sample distinct
    auto b = makeBuffer(lengthB, [](int i) { return 0.5 - 0.0005 * i; });
    int wraps = 0;
    bool aDone = false;
    g.player.onLoopWrapped = [&] { ++wraps; };
    g.player.scheduleBuffer(a, PlayerNode::Loop::loops, [&] { aDone = true; });
    g.player.play();

    // Odd block sizes so that wraps fall inside blocks.
    auto first = renderFrames(*g.engine, 3500, 333);
    for (int i = 0; i < 3500; ++i)
        ASSERT_EQ(first[2 * i], a->samples[2 * (i % lengthA)]) << "frame " << i;
    EXPECT_EQ(wraps, 3);
    EXPECT_FALSE(aDone);

    // Scheduled mid-pass (frame 500 of the fourth pass): A finishes its pass, then B starts exactly.
    g.player.scheduleBuffer(b, PlayerNode::Loop::loops);
    auto second = renderFrames(*g.engine, 2000, 257);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(second[2 * i], a->samples[2 * (500 + i)]) << "frame " << i;
    for (int i = 500; i < 2000; ++i)
        ASSERT_EQ(second[2 * i], b->samples[2 * ((i - 500) % lengthB)]) << "frame " << i;
    EXPECT_TRUE(aDone);
    EXPECT_EQ(g.player.sampleTime(), 5500);
}

TEST(EngineLoop, OneShotIsFollowedGaplesslyAndStopDropsWhatIsScheduled)
{
    Graph g;
    auto a = makeBuffer(300, [](int i) { return 0.001 * (i + 1); });
    auto b = makeBuffer(200, [](int i) { return -0.001 * (i + 1); });
    std::vector<char> done;
    g.player.scheduleBuffer(a, PlayerNode::Loop::once, [&] { done.push_back('a'); });
    g.player.scheduleBuffer(b, PlayerNode::Loop::once, [&] { done.push_back('b'); });
    g.player.play();
    auto out = renderFrames(*g.engine, 600, 128);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[2 * i], a->samples[2 * i]);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(out[2 * (300 + i)], b->samples[2 * i]);
    for (int i = 500; i < 600; ++i)
        ASSERT_EQ(out[2 * i], 0.0f);
    EXPECT_EQ(done, (std::vector<char>{'a', 'b'}));

    // Stop runs the completion of the buffer it held; a paused node keeps its place (where its
    // fade-out ended) and goes on from there.
    bool cut = false;
    g.player.scheduleBuffer(a, PlayerNode::Loop::loops, [&] { cut = true; });
    renderFrames(*g.engine, 100);
    g.player.pause();
    renderFrames(*g.engine, detail::kRampFrames);
    const auto at = g.player.framePosition();
    EXPECT_EQ(at, (100 + detail::kRampFrames) % 300);
    EXPECT_EQ(rmsLeft(renderFrames(*g.engine, 100)), 0.0);
    EXPECT_EQ(g.player.framePosition(), at);
    g.player.play();
    auto resumed = renderFrames(*g.engine, detail::kRampFrames + 1, 1);
    EXPECT_NEAR(resumed[0], a->samples[2 * at] / detail::kRampFrames, 1e-7); // faded in from there
    EXPECT_EQ(resumed[2 * detail::kRampFrames], a->samples[2 * ((at + detail::kRampFrames) % 300)]);
    g.player.stop();
    renderFrames(*g.engine, 10);
    EXPECT_TRUE(cut);
    EXPECT_FALSE(g.player.isPlaying());
}

TEST(EngineLoop, PauseStopAndAStartAtOnceRampOutInsteadOfCutting)
{
    // A steady level makes the output the envelope itself: every change of the node's state is spread
    // over one ramp, sample by sample, whatever block it falls in.
    const float level = 0.5f;
    const double perSample = level / detail::kRampFrames * 1.0001;
    for (int block : {64, 480, 1024}) {
        Graph g;
        auto steady = makeBuffer(4800, [&](int) { return level; });
        g.player.scheduleBuffer(steady, PlayerNode::Loop::loops);
        g.player.play();
        std::vector<float> all = renderFrames(*g.engine, 1000, block);
        auto add = [&](int frames) {
            auto part = renderFrames(*g.engine, frames, block);
            all.insert(all.end(), part.begin(), part.end());
            return part;
        };
        g.player.pause(); // fades out, then holds
        auto paused = add(1000);
        EXPECT_EQ(rmsLeft(paused, detail::kRampFrames), 0.0) << block;
        g.player.play(); // resumed mid-buffer: fades in
        add(1000);
        g.player.stop(); // fades out beside what starts next: here a buffer at once
        g.player.scheduleBuffer(makeBuffer(4800, [](int) { return 0.0; }), PlayerNode::Loop::loops);
        g.player.play();
        auto stopped = add(1000);
        EXPECT_EQ(rmsLeft(stopped, detail::kRampFrames), 0.0) << block;
        EXPECT_LE(largestStep(all), perSample) << block;
    }
}

TEST(EngineMixer, SumsInputsAndSkipsPausedOnes)
{
    auto engine = Engine::createOffline();
    PlayerNode p1(*engine), p2(*engine);
    MixerNode mixer(*engine);
    engine->connect(p1, mixer);
    engine->connect(p2, mixer);
    engine->connect(mixer, engine->mainMixer());
    p1.scheduleBuffer(makeBuffer(10, [](int) { return 0.25; }), PlayerNode::Loop::loops);
    p2.scheduleBuffer(makeBuffer(10, [](int) { return 0.125; }), PlayerNode::Loop::loops);
    p1.play();
    p2.play();
    mixer.setOutputVolume(0.5f);
    auto out = renderFrames(*engine, 2000);
    EXPECT_NEAR(out[2 * 1999], (0.25 + 0.125) * 0.5, 1e-6);
    p2.pause();
    out = renderFrames(*engine, detail::kRampFrames + 10); // after its fade-out
    EXPECT_NEAR(out[out.size() - 2], 0.25 * 0.5, 1e-6);
    // A node destroyed while connected leaves the mix.
    {
        PlayerNode p3(*engine);
        engine->connect(p3, mixer);
        p3.scheduleBuffer(makeBuffer(10, [](int) { return 0.5; }), PlayerNode::Loop::loops);
        p3.play();
        out = renderFrames(*engine, 10);
        EXPECT_NEAR(out[2 * 9], 0.75 * 0.5, 1e-6);
    }
    out = renderFrames(*engine, 10);
    EXPECT_NEAR(out[2 * 9], 0.25 * 0.5, 1e-6);
}

TEST(EngineMixer, MixersUnderGainsKeepTheirOwnSumsBesideAndInsideEachOther)
{
    // out = 0.5 * (a1 + 0.5 * (a2 + fading)) + 0.25 * b1: two sums under a gain side by side, one inside
    // the first, and in it a player fading out through a buffer of its own.
    auto engine = Engine::createOffline();
    PlayerNode a1(*engine), a2(*engine), fading(*engine), b1(*engine);
    MixerNode a(*engine), inner(*engine), b(*engine);
    engine->connect(a1, a);
    engine->connect(inner, a);
    engine->connect(a2, inner);
    engine->connect(fading, inner);
    engine->connect(b1, b);
    engine->connect(a, engine->mainMixer());
    engine->connect(b, engine->mainMixer());
    a.setOutputVolume(0.5f);
    inner.setOutputVolume(0.5f);
    b.setOutputVolume(0.25f);
    const std::pair<PlayerNode *, double> levels[] = {{&a1, 0.25}, {&a2, 0.125}, {&fading, 0.5}, {&b1, 0.5}};
    for (const auto &[player, level] : levels) {
        player->scheduleBuffer(makeBuffer(10, [level](int) { return level; }), PlayerNode::Loop::loops);
        player->play();
    }
    auto expected = [](double g) { return 0.5 * (0.25 + 0.5 * (0.125 + 0.5 * g)) + 0.25 * 0.5; };
    auto out = renderFrames(*engine, detail::kRampFrames + 100); // past the volumes' ramps
    EXPECT_NEAR(out[out.size() - 2], expected(1.0), 1e-6);
    EXPECT_NEAR(out[out.size() - 1], expected(1.0), 1e-6);
    fading.pause();
    out = renderFrames(*engine, detail::kRampFrames + 100);
    for (const int i : {0, detail::kRampFrames / 2, detail::kRampFrames - 1, detail::kRampFrames + 99}) {
        const double g = std::max(0.0, 1.0 - double(i + 1) / detail::kRampFrames);
        EXPECT_NEAR(out[2 * std::size_t(i)], expected(g), 1e-5) << i;
    }
}

TEST(EngineMixer, AnInputThatSoundsNothingAddsNothingWhereverItStands)
{
    // An EQ with nothing before it sounds nothing; before or after a playing player, block after block.
    for (const bool quietFirst : {true, false}) {
        SCOPED_TRACE(quietFirst);
        auto engine = Engine::createOffline();
        PlayerNode player(*engine);
        EqNode quiet(*engine);
        MixerNode mixer(*engine);
        engine->connect(quietFirst ? static_cast<Node &>(quiet) : player, mixer);
        engine->connect(quietFirst ? static_cast<Node &>(player) : quiet, mixer);
        engine->connect(mixer, engine->mainMixer());
        mixer.setOutputVolume(0.5f);
        player.scheduleBuffer(makeBuffer(10, [](int) { return 0.25; }), PlayerNode::Loop::loops);
        player.play();
        renderFrames(*engine, detail::kRampFrames); // the volume's ramp
        const auto out = renderFrames(*engine, 4096);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0.125f), std::ptrdiff_t(out.size()));
    }
}

TEST(EngineEq, LowPassAttenuatesAboveItsFrequencyAndBypassPassesUnchanged)
{
    auto measure = [](double hz, float cutoff, bool bypass, std::vector<float> *raw = nullptr) {
        auto engine = Engine::createOffline();
        PlayerNode player(*engine);
        EqNode eq(*engine);
        eq.setFilterType(EqNode::FilterType::lowPass);
        eq.setFrequency(cutoff);
        eq.setBandwidth(0.5f);
        eq.setBypass(bypass);
        engine->connect(player, eq);
        engine->connect(eq, engine->mainMixer());
        auto buffer = sineBuffer(hz, 4800, 0.5);
        player.scheduleBuffer(buffer, PlayerNode::Loop::loops);
        player.play();
        auto out = renderFrames(*engine, 9600);
        if (raw) {
            int differing = 0;
            for (int i = 0; i < 9600; ++i)
                differing += out[2 * i] != buffer->samples[2 * (i % 4800)];
            EXPECT_EQ(differing, 0);
            *raw = out;
        }
        return rmsLeft(out, 4800) / (0.5 / std::sqrt(2.0));
    };
    EXPECT_NEAR(measure(200, 1000, false), 1.0, 0.05);      // far below: passes
    EXPECT_LT(measure(8000, 1000, false), 0.02);             // three octaves above: > 34 dB down
    EXPECT_LT(measure(2000, 1000, false), 0.35);             // one octave above: about 12 dB down
    EXPECT_NEAR(measure(8000, 16000, false), 1.0, 0.15);     // a higher cutoff lets it through
    std::vector<float> raw;
    EXPECT_NEAR(measure(8000, 1000, true, &raw), 1.0, 0.01); // bypass: bit for bit the input
    EXPECT_FALSE(raw.empty());
    EXPECT_NEAR(EqNode::qFromBandwidth(1.0f, 1000.0f, 48000), 1.414f, 0.01f);
}

TEST(EngineOutput, NullAndWavSinksPullInRealTime)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("mix.wav"));
    {
        Engine engine(QStringLiteral("wav:") + wav);
        EXPECT_EQ(engine.outputName(), QStringLiteral("wav"));
        PlayerNode player(engine);
        engine.connect(player, engine.mainMixer());
        player.scheduleBuffer(sineBuffer(440, 480), PlayerNode::Loop::loops);
        player.play();
        EXPECT_TRUE(waitUntil([&] { return player.sampleTime() >= 4800; }, 3000));
    }
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 44 + 4800 * 8);
    EXPECT_TRUE(bytes.startsWith("RIFF"));
    EXPECT_EQ(bytes.mid(36, 4), QByteArray("data"));

    Engine null(QStringLiteral("null"));
    EXPECT_EQ(null.outputName(), QStringLiteral("null"));
    // Under the test environment SDL has only its dummy driver; either way an output opens.
    Engine sdl(QStringLiteral("sdl"));
    EXPECT_TRUE(sdl.outputName() == QStringLiteral("sdl") || sdl.outputName() == QStringLiteral("null"));
}

TEST(EngineOutput, TheDeviceTakesTheMixHeldToFullScaleAndNothingElseChanged)
{
    // One looping pass of samples above, below and inside full scale (and a NaN, which passes as the
    // clamp passes it), played at unity into the WAV output: each written sample is the mix's sample
    // held to -1..1, bit for bit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> pass{1.5f, -2.0f, 0.25f, -0.0f, 3.0e6f, -0.999f, 1.0f,
                                  -1.0f, 0.002f, -1.0000001f, nan, 0.5f, -7.0f, 0.75f};
    auto buffer = std::make_shared<PcmBuffer>();
    buffer->samples = pass;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("held.wav"));
    {
        Engine engine(QStringLiteral("wav:") + wav, Engine::kMixRate); // an output at the mix's rate: nothing resampled
        PlayerNode player(engine);
        engine.connect(player, engine.mainMixer());
        player.scheduleBuffer(buffer, PlayerNode::Loop::loops);
        player.play();
        ASSERT_TRUE(waitUntil([&] { return player.sampleTime() >= 4800; }, 3000));
    }
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll().mid(44);
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    // Silence until the player starts, at the first frame of its pass.
    const auto start = std::size_t(std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) - out.begin());
    ASSERT_LT(start + 4800 * 2, out.size());
    ASSERT_EQ(start % 2, 0u);
    std::size_t differing = 0;
    for (std::size_t k = start; k < start + 4800 * 2; ++k) {
        const float expected = std::clamp(0.0f + pass[(k - start) % pass.size()], -1.0f, 1.0f);
        differing += std::memcmp(&out[k], &expected, sizeof(float)) != 0;
    }
    EXPECT_EQ(differing, 0u);
}

TEST(EngineOutput, AnOutputAtAnotherRateTakesTheMixResampledWithoutAGap)
{
    // A 1 kHz tone mixed at the mix's rate, written by an output at 48 kHz: the output's frames carry
    // the same tone at its level, both channels alike, and no frame is dropped or repeated where one
    // of the output's pulls ends and the next begins (the tone's second difference stays smooth).
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("resampled.wav"));
    {
        Engine engine(QStringLiteral("wav:") + wav, 48000);
        EXPECT_EQ(engine.sampleRate(), Engine::kMixRate);
        EXPECT_EQ(engine.outputRate(), 48000);
        PlayerNode player(engine);
        engine.connect(player, engine.mainMixer());
        player.scheduleBuffer(sineBuffer(1000, 441, 0.5, Engine::kMixRate), PlayerNode::Loop::loops); // ten periods
        player.play();
        ASSERT_TRUE(waitUntil([&] { return player.sampleTime() >= Engine::kMixRate; }, 5000));
    }
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll().mid(44);
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    const auto start = std::size_t(std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) - out.begin()) / 2;
    const std::size_t from = start + 2000, to = from + 40000; // past the start's ramp; many pulls long
    ASSERT_LT(2 * to, out.size());
    EXPECT_NEAR(frequencyLeft(out, 48000, from, to), 1000.0, 0.1);
    float peak = 0, worstBend = 0, worstSide = 0;
    for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::abs(out[2 * i]));
        worstSide = std::max(worstSide, std::abs(out[2 * i] - out[2 * i + 1]));
        worstBend = std::max(worstBend, std::abs(out[2 * (i + 1)] - 2 * out[2 * i] + out[2 * (i - 1)]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.005f);
    EXPECT_EQ(worstSide, 0.0f);
    // A smooth 1 kHz tone at 48 kHz bends by at most 0.5 x (2 pi 1000 / 48000)^2 = 0.0086 a frame; a
    // dropped or repeated frame bends it by about eight times that.
    EXPECT_LT(worstBend, 0.012f);
}

TEST(EngineOutput, TheWavSinkWritesAPrivateFileAndNeverThroughALink)
{
    QTemporaryDir dir;
    const QByteArray victimText("someone else's file\n");
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const auto writeVictim = [&] {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(victimText);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    };
    const auto writeSome = [](const QString &path) {
        QString error;
        auto sink = OutputSink::create(QStringLiteral("wav:") + path, 48000, &error);
        if (!sink)
            return error;
        std::atomic<int> calls{0};
        sink->start([&](float *out, int frames) { std::fill_n(out, 2 * frames, 0.25f); ++calls; return true; }, {});
        EXPECT_TRUE(waitUntil([&] { return calls.load() >= 2; }, 3000));
        sink->stop();
        return QString();
    };
    struct Case {
        const char *name;
        std::function<void(const QString &wav)> plant;
    };
    const Case cases[] = {
        {"nothing there", [](const QString &) {}},
        {"a link to another file", [&](const QString &wav) { writeVictim(); QFile::link(victim, wav); }},
        {"a link to nowhere", [&](const QString &wav) { QFile::link(dir.filePath(QStringLiteral("absent")), wav); }},
        {"a second name of another file", [&](const QString &wav) {
             writeVictim();
             ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(wav).constData()), 0);
         }},
        {"a world-readable file of ours", [](const QString &wav) {
             QFile file(wav);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(100000, 'x'));
             file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
         }},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = dir.filePath(QStringLiteral("mix%1.wav").arg(++serial));
        c.plant(wav);
        EXPECT_EQ(writeSome(wav), QString());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(wav).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("RIFF"));
        EXPECT_FALSE(bytes.contains(QByteArray(8, 'x'))); // an old file is emptied, not overwritten in part
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("absent"))));
    }
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(victimFile.readAll(), victimText);
    struct stat victimStat {};
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &victimStat), 0);
    EXPECT_EQ(victimStat.st_mode & 0777, 0606u) << "the other file's mode is left as it was";

    // A folder where the file should be: the sink does not open, and says why.
    const QString folder = dir.filePath(QStringLiteral("folder.wav"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_TRUE(writeSome(folder).contains(folder));
}

TEST(EngineOutput, ARealTimeOutputRestsWhileIdleAndReportsWithoutBeingPumped)
{
    Engine engine(QStringLiteral("null"));
    PlayerNode player(engine);
    engine.connect(player, engine.mainMixer());
    EXPECT_TRUE(waitUntil([&] { return engine.isOutputResting(); }, 3000)); // nothing can sound

    // A command wakes the output; the completion reaches the main thread by itself.
    int done = 0;
    player.scheduleBuffer(sineBuffer(440, 4800), PlayerNode::Loop::once, [&] { ++done; });
    player.play();
    EXPECT_TRUE(waitUntil([&] { return done == 1; }, 3000));
    EXPECT_EQ(player.sampleTime(), 4800);
    EXPECT_TRUE(waitUntil([&] { return engine.isOutputResting(); }, 3000));
}

TEST(SampleRing, UnreadFramesSurviveTheReleaseOfTheFreePages)
{
    // A ring of 16-bit frames as the read-ahead uses: write, read part, release, round and round.
    using Ring = SampleRingOf<std::int16_t>;
    constexpr std::size_t kCapacity = 48000, kSlack = 4096, kFrameBytes = 2 * sizeof(std::int16_t);
    Ring ring(kCapacity, kSlack);
    std::size_t unused = 0;
    const auto base = reinterpret_cast<std::uintptr_t>(ring.writeRegion(unused)); // a new ring writes at its start
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Resident pages wholly inside frames [from, to) of the mapping.
    auto resident = [&](std::size_t from, std::size_t to) {
        const std::uintptr_t a = (base + from * kFrameBytes + page - 1) / page * page;
        const std::uintptr_t b = (base + to * kFrameBytes) / page * page;
        if (b <= a)
            return std::size_t(0);
        std::vector<unsigned char> in((b - a) / page);
        EXPECT_EQ(mincore(reinterpret_cast<void *>(a), b - a, in.data()), 0);
        return std::size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    };
    // Pages wholly inside frames [from, to).
    auto whole = [&](std::size_t from, std::size_t to) {
        const std::uintptr_t a = (base + from * kFrameBytes + page - 1) / page * page;
        const std::uintptr_t b = (base + to * kFrameBytes) / page * page;
        return b <= a ? std::size_t(0) : std::size_t((b - a) / page);
    };
    const bool canPopulate = systemPopulatesPages();
    // Resident pages of the free part: from the write position round to the read position, slack included.
    std::size_t written = 0;
    auto residentFree = [&] {
        const std::size_t w = written % kCapacity, r = std::size_t(ring.readCount() % kCapacity);
        if (ring.available() == 0 || w < r)
            return w < r ? resident(w, r) : resident(0, kCapacity + kSlack);
        return resident(w, kCapacity + kSlack) + resident(0, r);
    };
    std::int16_t next = 0, expect = 0;
    for (int round = 0; round < 6; ++round) {
        std::size_t room = 0;
        std::int16_t *region = ring.writeRegion(room);
        const std::size_t n = std::min<std::size_t>(room, 30000);
        for (std::size_t i = 0; i < 2 * n; ++i)
            region[i] = next++;
        ring.commit(n);
        written += n;
        Ring::Span spans[2];
        const std::size_t got = ring.peek(20000, spans);
        for (const auto &span : spans)
            for (std::size_t i = 0; i < 2 * span.frames; ++i)
                ASSERT_EQ(span.data[i], expect++) << round;
        ring.consume(got);
        EXPECT_GT(residentFree(), 0u) << round; // what was read still takes memory
        ring.releaseFree();
        EXPECT_EQ(residentFree(), 0u) << round;
        // What is still unread is intact.
        ring.peek(kCapacity, spans);
        std::int16_t check = expect;
        for (const auto &span : spans)
            for (std::size_t i = 0; i < 2 * span.frames; ++i)
                ASSERT_EQ(span.data[i], check++) << round;
        if (!canPopulate)
            continue;
        // The pages of the next frames to be written, made present ahead of the writer, and no others;
        // the unread frames stay as they were.
        constexpr std::size_t kAhead = 12000;
        ring.prepareWrite(kAhead);
        const std::size_t w = written % kCapacity, first = std::min(kAhead, kCapacity - w);
        EXPECT_EQ(resident(w, w + first), whole(w, w + first)) << round;
        EXPECT_EQ(resident(0, kAhead - first), whole(0, kAhead - first)) << round;
        EXPECT_LE(residentFree(), whole(w, w + first) + whole(0, kAhead - first) + 2) << round; // the two ends' pages
        ring.peek(kCapacity, spans);
        check = expect;
        for (const auto &span : spans)
            for (std::size_t i = 0; i < 2 * span.frames; ++i)
                ASSERT_EQ(span.data[i], check++) << round;
    }
}

TEST(SampleRing, PagesGivenBackAreMadePresentAgainAfterTheRingWentRound)
{
    if (!systemPopulatesPages())
        GTEST_SKIP() << "pages are not made present on request here";
    using Ring = SampleRingOf<std::int16_t>;
    constexpr std::size_t kCapacity = 48000, kSlack = 4096;
    Ring ring(kCapacity, kSlack);
    std::size_t room = 0;
    auto *const base = ring.writeRegion(room);
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t pages = kCapacity * 2 * sizeof(std::int16_t) / page; // whole pages of the ring proper
    auto residentPages = [&] {
        std::vector<unsigned char> in(pages);
        EXPECT_EQ(mincore(base, pages * page, in.data()), 0);
        return std::size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
    };
    // The whole ring made present and written once round, as a playing item's is.
    ring.prepareWrite(kCapacity);
    EXPECT_EQ(residentPages(), pages);
    for (int pass = 0; pass < 2; ++pass) {
        std::int16_t *region = ring.writeRegion(room);
        const std::size_t n = std::min(room, kCapacity - ring.available());
        std::fill(region, region + 2 * n, std::int16_t(pass + 1));
        ring.commit(n);
        Ring::Span spans[2];
        ring.consume(ring.peek(kCapacity, spans));
        // Everything read: its pages go back, and the next burst's come again on request.
        ring.releaseFree();
        EXPECT_LT(residentPages(), pages / 2) << pass;
        ring.prepareWrite(kCapacity);
        EXPECT_GE(residentPages(), pages - 1) << pass; // all but the page the write position splits
    }
}
