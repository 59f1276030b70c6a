// The stream player on an offline engine: readiness, tone and level, the end of an item, failures,
// a file deleted while it plays, the periodic time callback on the manual clock, loopback streaming,
// an item that loads when played, an item going on in a smaller ring, a decoder brought back to the
// start of its file.
#include "AudioTestUtil.h"
#include "ManualClock.h"

#include "audio/engine/StreamPlayer.h"
#include "audio/engine/Workers.h"

#include <QDir>
#include <QSet>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace sv::audio;
using namespace sv::test;

namespace {

class StreamPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { MediaPolicy::addAllowedFolder(QStringLiteral(SV_AUDIO_FIXTURES)); }
    void TearDown() override { MediaPolicy::clearAllowedFolders(); }

    // Waits for a definite status and, when ready, for the read-ahead to fill.
    static ItemStatus settle(StreamPlayer &player, double seconds = 1.0)
    {
        EXPECT_TRUE(waitUntil([&] { return player.status() != ItemStatus::unknown; }, 10000));
        if (player.status() == ItemStatus::readyToPlay) {
            EXPECT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= seconds || player.isFullyBuffered(); }, 10000));
        }
        return player.status();
    }

    std::unique_ptr<Engine> engine = Engine::createOffline(48000);
};

} // namespace

TEST_F(StreamPlayerTest, Mp3BecomesReadyAndPlaysTheToneAtItsLevelToTheEnd)
{
    StreamPlayer player(*engine);
    QSignalSpy status(&player, &StreamPlayer::statusChanged);
    QSignalSpy ended(&player, &StreamPlayer::itemEnded);
    player.replaceCurrentItem(fixture("tone440.mp3"));
    EXPECT_EQ(player.status(), ItemStatus::unknown);
    EXPECT_TRUE(std::isnan(player.duration()));
    player.setVolume(0.5f);
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    ASSERT_EQ(status.count(), 1);
    EXPECT_NEAR(player.duration(), 3.0, 0.05);

    auto out = renderFrames(*engine, 48000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 4800, 48000), 440.0, 1.0);
    // The generator's sine is at 1/8 of full scale; the player's volume halves it.
    EXPECT_NEAR(rmsLeft(out, 4800), 0.125 / std::sqrt(2.0) * 0.5, 0.004);
    EXPECT_NEAR(player.currentTime(), 1.0, 1e-9);

    // Pausing stops time and sound; playing on reaches the end once.
    player.pause();
    auto silent = renderFrames(*engine, 4800);
    EXPECT_EQ(rmsLeft(silent), 0.0);
    EXPECT_NEAR(player.currentTime(), 1.0, 1e-9);
    player.play();
    for (int i = 0; i < 40 && ended.isEmpty(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.2 || player.isFullyBuffered(); }));
        renderFrames(*engine, 4800);
    }
    EXPECT_EQ(ended.count(), 1);
    EXPECT_NEAR(player.currentTime(), 3.0, 0.03); // the encoder's padding is removed
    renderFrames(*engine, 4800);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(StreamPlayerTest, M4aPlaysAndAudioFileDecodesItWhole)
{
    StreamPlayer player(*engine);
    player.replaceCurrentItem(fixture("tone660.m4a"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    auto out = renderFrames(*engine, 24000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 2400, 24000), 660.0, 1.0);

    AudioFile file;
    QString error;
    ASSERT_TRUE(file.open(fixture("tone660.m4a"), 48000, &error)) << error.toStdString();
    EXPECT_EQ(file.sampleRate(), 48000);
    // Exactly the file's stated length: the encoder's padding after the last frame is not part of it.
    EXPECT_EQ(file.length(), 96000);
    EXPECT_NEAR(file.duration(), 2.0, 1e-9);
    EXPECT_FALSE(file.open(QStringLiteral("/etc/hosts"), 48000, &error));
}

TEST_F(StreamPlayerTest, UnplayableItemsReportFailedWithAReason)
{
    struct Case {
        const char *name;
        QString location;
    };
    const Case cases[] = {
        {"corrupt mp3", fixture("corrupt.mp3")},
        {"playlist demuxer", fixture("playlist.mp3")},
        {"wav demuxer", fixture("tone440.wav")},
        {"outside the allowed folders", QStringLiteral("/etc/hosts")},
        {"missing file", fixture("missing.mp3")},
        {"concat protocol", QStringLiteral("concat:") + fixture("tone440.mp3") + QLatin1Char('|') + fixture("tone440.mp3")},
        {"plain http to another host", QStringLiteral("http://192.0.2.1/a.mp3")},
    };
    for (const auto &c : cases) {
        StreamPlayer player(*engine);
        QSignalSpy ended(&player, &StreamPlayer::itemEnded);
        player.replaceCurrentItem(c.location);
        player.play();
        EXPECT_EQ(settle(player), ItemStatus::failed) << c.name;
        EXPECT_FALSE(player.errorText().isEmpty()) << c.name;
        auto out = renderFrames(*engine, 4800);
        EXPECT_EQ(rmsLeft(out), 0.0) << c.name;
        EXPECT_TRUE(ended.isEmpty()) << c.name; // a failed item does not "end"
    }
}

TEST_F(StreamPlayerTest, AFileDeletedWhilePlayingPlaysToItsEnd)
{
    QTemporaryDir dir;
    MediaPolicy::addAllowedFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("track.mp3"));
    ASSERT_TRUE(QFile::copy(fixture("tone440.mp3"), path));

    StreamPlayer player(*engine);
    QSignalSpy ended(&player, &StreamPlayer::itemEnded);
    player.setReadAhead(0.3); // most of the file is still to be read when it goes
    player.replaceCurrentItem(path);
    player.play();
    ASSERT_EQ(settle(player, 0.2), ItemStatus::readyToPlay);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_FALSE(QFile::exists(path));

    std::vector<float> all;
    for (int i = 0; i < 40 && ended.isEmpty(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.1 || player.isFullyBuffered(); }));
        auto part = renderFrames(*engine, 4800);
        all.insert(all.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(player.status(), ItemStatus::readyToPlay);
    // Tone all the way: the last half second is as loud as the first.
    const std::size_t frames = std::size_t(3.0 * 48000);
    ASSERT_GE(all.size() / 2, frames);
    EXPECT_NEAR(rmsLeft(all, frames - 24000, frames - 2400), 0.125 / std::sqrt(2.0), 0.005);
}

TEST_F(StreamPlayerTest, ReplacingTheItemAndThePeriodicTimeCallback)
{
    ScopedManualClock clock;
    StreamPlayer player(*engine);
    std::vector<double> ticks;
    const int token = player.addPeriodicTimeObserver(1.0, [&](double t) { ticks.push_back(t); });
    player.replaceCurrentItem(fixture("tone440.mp3"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    renderFrames(*engine, 24000);
    clock.clock.advance(1000);
    for (int half = 0; half < 2; ++half) { // a second, in halves no longer than the decoded sound
        ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.5; }, 10000));
        renderFrames(*engine, 24000);
    }
    clock.clock.advance(1000);
    EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.5}));

    // A new item starts from zero with an unknown status; the old one's reports are ignored.
    player.replaceCurrentItem(fixture("tone660.m4a"));
    EXPECT_EQ(player.status(), ItemStatus::unknown);
    EXPECT_EQ(player.currentTime(), 0.0);
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    auto out = renderFrames(*engine, 24000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 2400, 24000), 660.0, 1.0);

    player.removeTimeObserver(token);
    clock.clock.advance(3000);
    EXPECT_EQ(ticks.size(), 2u);
    player.replaceCurrentItem({});
    EXPECT_FALSE(player.hasItem());
}

TEST_F(StreamPlayerTest, StreamsOverLoopbackHttp)
{
    Standin standin(QStringLiteral(SV_AUDIO_FIXTURES));
    StreamPlayer player(*engine);
    player.replaceCurrentItem(standin.baseUrl() + QStringLiteral("/media/tone440.mp3"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay) << player.errorText().toStdString();
    auto out = renderFrames(*engine, 24000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 2400, 24000), 440.0, 1.0);
}

TEST_F(StreamPlayerTest, ALongItemStaysContinuousAcrossManyTurnsOfItsRing)
{
    // 12 s of a 40 s sine pass through a read-ahead ring of a few seconds many times over: every
    // wrap of the ring must join the samples seamlessly.
    const QString media = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media");
    MediaPolicy::addAllowedFolder(media);
    StreamPlayer player(*engine);
    player.replaceCurrentItem(media + QStringLiteral("/tone-440.mp3"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);

    std::vector<float> out;
    for (int chunk = 0; chunk < 24; ++chunk) {
        // The half second about to be rendered is in the ring (it is topped up from a quarter of 2 s).
        ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.5 || player.isFullyBuffered(); }, 10000));
        const auto part = renderFrames(*engine, 24000);
        out.insert(out.end(), part.begin(), part.end());
    }
    float largestStep = 0;
    for (std::size_t i = 2 * 4800; i + 2 < out.size(); i += 2)
        largestStep = std::max(largestStep, std::abs(out[i + 2] - out[i]));
    // A -12 dBFS sine at 440 Hz moves at most 0.0144 between samples at 48 kHz; coding noise adds a little.
    EXPECT_LT(largestStep, 0.03f);
    EXPECT_NEAR(frequencyLeft(out, 48000, 4800, out.size() / 2), 440.0, 0.5);
    EXPECT_NEAR(player.currentTime(), 12.0, 1e-6);
}

TEST_F(StreamPlayerTest, AnItemThatLoadsOnPlayDecodesNothingBeforeAndHoldsItsReadAheadByThen)
{
    // A remote item holds the read-ahead asked for by the time it plays; a local file holds 1 s
    // whatever is asked, topped up again from half of it.
    const QString media = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media");
    MediaPolicy::addAllowedFolder(media);
    Standin standin(media);
    const struct {
        QString location;
        double holds;
    } cases[] = {
        {standin.baseUrl() + QStringLiteral("/media/tone-440.mp3"), 10.0},
        {media + QStringLiteral("/tone-440.mp3"), 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        StreamPlayer player(*engine);
        player.replaceCurrentItem(c.location, StreamPlayer::Loading::onPlay);
        EXPECT_TRUE(player.hasItem());
        EXPECT_FALSE(player.isLoading());
        QCoreApplication::processEvents();
        EXPECT_EQ(player.status(), ItemStatus::unknown);
        EXPECT_EQ(player.bufferedSeconds(), 0.0);

        player.setReadAhead(10.0); // what a crossfade asks of its incoming item, after the item was made
        player.play();
        EXPECT_TRUE(player.isLoading());
        ASSERT_EQ(settle(player, c.holds - 0.05), ItemStatus::readyToPlay) << player.errorText().toStdString();
        EXPECT_LT(player.bufferedSeconds(), c.holds + 0.1);

        // Played down to just below half of it (in steps no longer than it), the ring is topped up
        // again, never past the read-ahead.
        auto decodedUpTo = [&] { return player.currentTime() + player.bufferedSeconds(); };
        const double firstFill = decodedUpTo();
        std::vector<float> out;
        for (double played = 0; played < c.holds / 2 + 0.1; played += 0.4) {
            ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.4; }, 10000));
            const auto part = renderFrames(*engine, 48000 * 4 / 10, 4096);
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_NEAR(frequencyLeft(out, 48000, 4800, out.size() / 2), 440.0, 0.5);
        EXPECT_TRUE(waitUntil([&] { return decodedUpTo() >= firstFill + c.holds / 4; }, 10000));
        EXPECT_LT(player.bufferedSeconds(), c.holds + 0.1);
        EXPECT_EQ(engine->underruns(), 0); // never played past what was decoded
    }
}

TEST_F(StreamPlayerTest, AnItemWhoseReadAheadFallsGoesOnInASmallerRingWithoutLosingAFrame)
{
    // A remote crossfade's incoming item: made for 10 s of read-ahead, then held to 2 s as the current
    // item. Its frames must come out exactly as those of an item that kept one ring throughout.
    const QString media = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media");
    Standin standin(media);
    const QString file = standin.baseUrl() + QStringLiteral("/media/tone-440.mp3");
    auto play = [&](Engine &on, StreamPlayer &player, int frames) {
        std::vector<float> out;
        for (int done = 0; done < frames; done += 24000) {
            EXPECT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.5 || player.isFullyBuffered(); }, 10000));
            const auto part = renderFrames(on, std::min(24000, frames - done));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };

    StreamPlayer kept(*engine);
    kept.replaceCurrentItem(file);
    kept.play();
    ASSERT_EQ(settle(kept), ItemStatus::readyToPlay);
    const auto expected = play(*engine, kept, 16 * 48000);

    auto other = Engine::createOffline(48000);
    StreamPlayer shrunk(*other);
    shrunk.replaceCurrentItem(file, StreamPlayer::Loading::onPlay);
    shrunk.setReadAhead(10.0);
    shrunk.play();
    ASSERT_EQ(settle(shrunk, 9.5), ItemStatus::readyToPlay);
    auto out = play(*other, shrunk, 48000);
    shrunk.setReadAhead(2.0);
    const auto rest = play(*other, shrunk, 15 * 48000);
    out.insert(out.end(), rest.begin(), rest.end());

    ASSERT_EQ(out.size(), expected.size());
    std::size_t firstDifference = out.size();
    for (std::size_t i = 0; i < out.size() && firstDifference == out.size(); ++i)
        if (out[i] != expected[i])
            firstDifference = i;
    EXPECT_EQ(firstDifference, out.size()) << "frames differ from frame " << firstDifference / 2;
    EXPECT_NEAR(shrunk.currentTime(), 16.0, 1e-6);
}

TEST_F(StreamPlayerTest, AnItemIsDecodedNoFurtherThanItsLimitAndGoesOnOnceTheLimitIsLifted)
{
    const QString media = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media");
    MediaPolicy::addAllowedFolder(media);
    StreamPlayer player(*engine);
    QSignalSpy ended(&player, &StreamPlayer::itemEnded);
    player.replaceCurrentItem(media + QStringLiteral("/tone-440.mp3"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    auto decodedUpTo = [&] { return player.currentTime() + player.bufferedSeconds(); };

    player.limitDecodingAhead(2.0);
    player.limitDecodingAhead(0.5); // a limit is never moved back
    // Played down past its low-water mark twice, the ring is topped up only as far as the limit (and
    // the packet that crosses it), not to the 1 s ahead it would hold otherwise.
    renderFrames(*engine, 48000 * 6 / 10);
    ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 0.95; }, 10000));
    renderFrames(*engine, 48000 * 6 / 10);
    ASSERT_TRUE(waitUntil([&] { return decodedUpTo() >= 1.95; }, 10000));
    EXPECT_LE(decodedUpTo(), 2.05);

    // Played to the limit (and that packet), it falls silent without ending, and that is no underrun.
    renderFrames(*engine, 48000 * 9 / 10);
    EXPECT_EQ(rmsLeft(renderFrames(*engine, 4800)), 0.0);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(engine->underruns(), 0);

    player.clearDecodingLimit();
    ASSERT_TRUE(waitUntil([&] { return player.bufferedSeconds() >= 1.0; }, 10000));
    const auto out = renderFrames(*engine, 24000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 0, 24000), 440.0, 1.0);
}

TEST_F(StreamPlayerTest, ARingLeftByAnItemThatWentServesTheNextItemFromItsFirstFrame)
{
    // The first item goes with 1 s decoded and unplayed in its ring; the next item on the engine is
    // given that ring and must play its own frames only, exactly as on a fresh engine.
    const QString media = qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media");
    MediaPolicy::addAllowedFolder(media);
    auto playWhole = [](Engine &on, StreamPlayer &player) {
        player.replaceCurrentItem(fixture("tone660.m4a"));
        player.play();
        EXPECT_EQ(settle(player), ItemStatus::readyToPlay);
        return renderFrames(on, 48000);
    };
    auto fresh = Engine::createOffline(48000);
    StreamPlayer reference(*fresh);
    const auto expected = playWhole(*fresh, reference);

    StreamPlayer player(*engine);
    player.replaceCurrentItem(media + QStringLiteral("/tone-440.mp3"));
    player.play();
    ASSERT_EQ(settle(player), ItemStatus::readyToPlay);
    renderFrames(*engine, 4800);
    player.replaceCurrentItem({});
    renderFrames(*engine, 1024); // the engine hands the first item back
    const auto out = playWhole(*engine, player);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
    EXPECT_NEAR(frequencyLeft(out, 48000, 4800, 48000), 660.0, 1.0);
}

TEST(EngineWorkers, EachEngineDecodesOnTheWorkerItWasGivenAndTheOwnerJoinsItsThreads)
{
    MediaPolicy::addAllowedFolder(QStringLiteral(SV_AUDIO_FIXTURES));
    // The decode threads made since the test began. (Counted by thread id: a thread an earlier test
    // joined may still be listed for a moment, and leave while this test counts.)
    auto decodeThreadIds = [] {
        QSet<QString> ids;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sv-decode")
                ids.insert(tid);
        }
        return ids;
    };
    const QSet<QString> earlier = decodeThreadIds();
    auto decodeThreads = [&] { return int(decodeThreadIds().subtract(earlier).size()); };
    const int before = 0;
    auto workersA = std::make_unique<EngineWorkers>();
    auto workersB = std::make_unique<EngineWorkers>();
    EXPECT_EQ(decodeThreads(), before + 2);
    auto a = std::make_unique<Engine>(QStringLiteral("offline"), *workersA);
    auto b = std::make_unique<Engine>(QStringLiteral("offline"), *workersB);
    EXPECT_EQ(decodeThreads(), before + 2); // the engines made none of their own
    auto playerA = std::make_unique<StreamPlayer>(*a);
    auto playerB = std::make_unique<StreamPlayer>(*b);
    for (auto *p : {playerA.get(), playerB.get()}) {
        p->replaceCurrentItem(fixture("tone440.mp3"));
        p->play();
    }
    ASSERT_TRUE(waitUntil([&] { return playerB->bufferedSeconds() >= 1.0; }, 10000));

    // One engine, its players and its worker go; the other engine's worker serves on.
    playerB.reset();
    b.reset();
    workersB.reset();
    EXPECT_TRUE(waitUntil([&] { return decodeThreads() == before + 1; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return playerA->bufferedSeconds() >= 1.0; }, 10000));
    const auto out = renderFrames(*a, 48000);
    EXPECT_NEAR(frequencyLeft(out, 48000, 4800, 48000), 440.0, 1.0);
    playerA.reset();
    a.reset();
    workersA.reset();
    EXPECT_TRUE(waitUntil([&] { return decodeThreads() == before; }, 5000));
    MediaPolicy::clearAllowedFolders();
}

TEST(EngineWorkers, AFileLoaderGoingWaitsForTheJobInHandAndDropsTheQueuedOnes)
{
    std::atomic<bool> started{false}, going{false}, finished{false}, second{false};
    {
        FileLoader loader;
        struct Going { // declared after the loader, so the flag is up just before the loader goes
            std::atomic<bool> &flag;
            ~Going() { flag = true; }
        } goingAtTheEnd{going};
        // The job in hand runs on until the loader is going, then works a little longer (a file
        // being read), so the loader's end falls inside it.
        loader.run([&] {
            started = true;
            while (!going)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        loader.run([&] { second = true; });
        ASSERT_TRUE(waitUntil([&] { return started.load(); }, 5000));
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(second);
}

TEST_F(StreamPlayerTest, AnMp3DecoderComesBackToItsFirstFrameExactlyAndAReplacedFileIsNotTheSame)
{
    QTemporaryDir dir;
    MediaPolicy::addAllowedFolder(dir.path());
    const QString path = dir.filePath(QStringLiteral("layer.mp3"));
    ASSERT_TRUE(QFile::copy(fixture("tone440.mp3"), path));
    auto decodeAll = [](MediaDecoder &d) {
        std::vector<float> out;
        while (d.decodeSome(out, nullptr) > 0 || !d.atEnd()) {
        }
        return out;
    };
    MediaDecoder fresh(48000);
    ASSERT_TRUE(fresh.open(MediaPolicy::check(path), nullptr));
    const auto reference = decodeAll(fresh);
    ASSERT_GT(reference.size(), 48000u * 2);

    MediaDecoder used(48000);
    ASSERT_TRUE(used.open(MediaPolicy::check(path), nullptr));
    std::vector<float> part;
    while (part.size() < 48000 * 2)
        used.decodeSome(part, nullptr);
    ASSERT_TRUE(used.rewind());
    EXPECT_EQ(decodeAll(used), reference); // bit for bit
    ASSERT_TRUE(fresh.rewind()); // from its end too
    EXPECT_EQ(decodeAll(fresh), reference);

    // AAC is not brought back (its decoder's state after a seek differs).
    MediaDecoder aac(48000);
    ASSERT_TRUE(aac.open(MediaPolicy::check(fixture("tone660.m4a")), nullptr));
    std::vector<float> some;
    aac.decodeSome(some, nullptr);
    EXPECT_FALSE(aac.rewind());

    // A decoder kept for a path only serves it while the path names the file it opened.
    EXPECT_TRUE(used.isSameFile(path));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(used.isSameFile(path));
    ASSERT_TRUE(QFile::copy(fixture("tone440.mp3"), path));
    EXPECT_FALSE(used.isSameFile(path));
}
