// The main stream against the stand-in backend, on the manual clock and an offline engine, driven
// through the playback coordinator: the next track asked for 25 s before the end, cached under a fresh
// name in place of the previous one and crossfaded into over 10 s; offline the current track is
// replayed; a failed download streams the address; the signed-out stream of built-in songs goes on
// past its second song.
#include "FakePlaybackService.h"
#include "PlayerTestUtil.h"
#include "test_repository_fixture.h"

#include "core/NotificationNames.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "audio/players/PlaylistManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "playback/LayerManager.h"
#include "services/telemetry/PulseAnalyticsManager.h"
#include "playback/MainPlayerManager.h"
#include "playback/MusicManager.h"
#include "playback/TaskManager.h"
#include "services/device/NetworkMonitorService.h"

#include <QDir>
#include <QRegularExpression>

using namespace sv;
using namespace sv::audio;
using namespace sv::test;

namespace {

constexpr int kRate = 48000;

class SwitchablePath final : public platform::PathMonitor {
public:
    void start(Handler onUpdate) override
    {
        m_handler = std::move(onUpdate);
        m_handler(platform::PathStatus::satisfied);
    }
    void cancel() override {}
    void set(platform::PathStatus status) { m_handler(status); }

private:
    Handler m_handler;
};

const QRegularExpression kTrackName(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(mp3|m4a)$"));

class MainStreamTest : public RepositoryTest {
protected:
    // The stand-in with its generated media (tones of 40 s).
    static void SetUpTestSuite()
    {
        standin = new Standin();
        analytics = std::make_shared<RecordingAnalyticsClient>();
        productAnalyticsEngine().setClient(analytics);
        productAnalyticsEngine().initialize(QStringLiteral("token"));
    }

    void SetUp() override
    {
        RepositoryTest::SetUp();
        TokenProvider::setShared(&tokens);
        network.start();
        MusicManager::Services s;
        s.engine = engine.get();
        s.playbackService = std::make_unique<FakePlaybackService>();
        s.repository = &repository;
        s.pulseAnalytics = &pulse;
        s.network = &network;
        s.layer = &layers;
        s.scheduler = &scheduler;
        s.configuration = &config;
        s.beatsPlayer = &beats;
        s.crash = &crash;
        music = std::make_unique<MusicManager>(std::move(s));
        // The current item's seconds left at each automatic change.
        QObject::connect(music.get(), &MusicManager::nextTrackRequested, music.get(), [this] {
            StreamPlayer *current = player().player();
            remainingAtRequest.append(current->duration() - current->currentTime());
        });
        settle(); // the manager's initial volume, the coordinator's callbacks
        player().setVolume(1.0f);
    }
    void TearDown() override
    {
        music.reset();
        settle();
        TokenProvider::setShared(nullptr);
    }

    CrossfadeMusicPlayer &player() const { return music->mainStreamPlayer(); }
    MainPlayerManager &manager() const { return music->mainPlayer(); }

    QString media(const char *name) const { return standin->baseUrl() + QStringLiteral("/media/") + QLatin1String(name); }
    static QString resource(const char *name)
    {
        return platform::Paths::resourceDir() + QStringLiteral("/standin-media/") + QLatin1String(name);
    }

    void scriptNextTrack(const QString &address)
    {
        const QJsonObject body{
            {QStringLiteral("success"), true},
            {QStringLiteral("message"), QStringLiteral("ok")},
            {QStringLiteral("soundscapes"),
             QJsonObject{{QStringLiteral("main"), address},
                         {QStringLiteral("layer"), QStringLiteral("calm")},
                         {QStringLiteral("song_name"), QStringLiteral("Next")},
                         {QStringLiteral("artist_name"), QStringLiteral("Stand-in")},
                         {QStringLiteral("frequency"), 432}}},
        };
        Standin::Answer answer;
        answer.body = QJsonDocument(body).toJson();
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
    }

    // The first track of a start, as the player screen starts one: fetched into the cache and set on
    // the player, then played.
    QUrl start(const QUrl &address, MusicManager::Source source = MusicManager::Source::main)
    {
        runTask(music->preparePlayers(address, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, source));
        music->playMainOnly();
        settle();
        return manager().localTrackURL().value_or(QUrl());
    }

    // Moves the clock one step; the coordinator's requests and downloads answer (in real time) at that
    // instant; then the sound of the step.
    std::vector<float> step(int ms = 50)
    {
        clock.clock.advance(ms);
        do {
            EXPECT_TRUE(waitUntil([&] { return !music->hasRequestInFlight(); }, 30000));
            settle();
            waitForDecoders({player().player(), player().crossfadePlayer().get()});
        } while (music->hasRequestInFlight()); // a status report may have set off another request
        return renderFrames(*engine, kRate * ms / 1000);
    }

    // Steps until `done` holds, at most `seconds` of sound.
    bool stepUntil(const std::function<bool()> &done, double seconds, int ms = 100)
    {
        for (int i = 0; i < int(seconds * 1000 / ms); ++i) {
            if (done())
                return true;
            step(ms);
        }
        return done();
    }

    QStringList cachedFiles() const
    {
        return QDir(platform::Paths::mediaCacheDir()).entryList(QDir::Files);
    }
    int tracked(const QString &event) const
    {
        int n = 0;
        for (const auto &call : analytics->tracked())
            n += call.text == event;
        return n;
    }
    // The level of a tone over a whole step (50 ms: whole periods of 440 and 660 Hz).
    static double level(const std::vector<float> &s, double hz) { return toneAmplitude(s, hz, 0, s.size() / 2); }

    ScopedManualClock clock;
    std::unique_ptr<Engine> engine = Engine::createOffline(kRate);
    SwitchablePath *path = new SwitchablePath;
    NetworkMonitorService network{std::unique_ptr<platform::PathMonitor>(path)};
    LayerManager layers{repository, QString()};
    PulseAnalyticsManager pulse;
    TaskManager scheduler;
    LocalAudioPlayerManager beats{*engine, 0.0};
    std::unique_ptr<MusicManager> music;
    QList<double> remainingAtRequest;
};

} // namespace

TEST_F(MainStreamTest, TheNextTrackReplacesTheCachedOneAndIsCrossfadedInto)
{
    const double full440 = fileToneLevel(resource("tone-440.mp3"), 440);
    const double full660 = fileToneLevel(resource("tone-660.mp3"), 660);
    ASSERT_GT(full440, 0.1);
    ASSERT_GT(full660, 0.1);
    scriptNextTrack(media("tone-660.mp3"));

    const QUrl first = start(QUrl(media("tone-440.mp3")));
    ASSERT_TRUE(first.isLocalFile());
    EXPECT_EQ(cachedFiles(), QStringList{first.fileName()});
    EXPECT_TRUE(kTrackName.match(first.fileName()).hasMatch()) << first.fileName().toStdString();

    // A 40 s track: nothing is asked for until it is 25 s from its end.
    ASSERT_TRUE(stepUntil([&] { return !remainingAtRequest.isEmpty(); }, 20));
    ASSERT_EQ(remainingAtRequest.size(), 1);
    EXPECT_LE(remainingAtRequest[0], 25.0);
    EXPECT_GT(remainingAtRequest[0], 24.0);
    EXPECT_EQ(standin->requests(QStringLiteral("/sonvale")).size(), 1);
    EXPECT_EQ(tracked(QStringLiteral("refresh_auto")), 1);

    // The next track is the one cached file, under a fresh name; the first one's file is gone while it
    // still plays.
    const QStringList files = cachedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_NE(files[0], first.fileName());
    EXPECT_TRUE(kTrackName.match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_EQ(manager().localTrackURL(), QUrl::fromLocalFile(platform::Paths::mediaCacheDir() + QLatin1Char('/') + files[0]));
    EXPECT_EQ(player().state(), MusicPlayerState::autocrossfade);

    // 10 s of crossfade in 201 steps: the old track falls as the new one rises.
    StreamPlayer *incoming = player().crossfadePlayer().get();
    clock.clock.advance(0);
    waitForDecoders({player().player(), incoming});
    renderFrames(*engine, kRate / 20);
    for (int i = 0; i <= 200; ++i) {
        const auto s = step();
        EXPECT_NEAR(level(s, 440), full440 * (1.0 - i / 200.0), 0.004) << "step " << i;
        EXPECT_NEAR(level(s, 660), full660 * i / 200.0, 0.004) << "step " << i;
    }
    EXPECT_EQ(player().player(), incoming);
    EXPECT_EQ(player().state(), MusicPlayerState::playing);
    EXPECT_FALSE(player().isCrossfading());
    EXPECT_NEAR(manager().volume(), 1.0f, 1e-6);
}

TEST_F(MainStreamTest, OfflineTheCurrentTrackStartsAgainUnderACrossfade)
{
    const QUrl first = start(QUrl(media("tone-440.mp3")));
    path->set(platform::PathStatus::unsatisfied);
    StdoutCapture out;

    // The trigger 25 s before the end: no request, the same track queued and crossfaded into.
    ASSERT_TRUE(stepUntil([&] { return player().state() == MusicPlayerState::autocrossfade; }, 20));
    StreamPlayer *replay = player().crossfadePlayer().get();
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(replay->itemLocation(), first.toLocalFile());
    EXPECT_TRUE(remainingAtRequest.isEmpty());
    EXPECT_TRUE(standin->requests(QStringLiteral("/sonvale")).isEmpty());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Main player is playing previous audio because of no internet connection")});
    EXPECT_TRUE(out.text().contains(QStringLiteral("Main player is playing previous audio because of no internet connection")));

    // After the crossfade the repetition plays from where it began, 10 s in; the next trigger comes 25 s
    // before its end, once more without a request.
    ASSERT_TRUE(stepUntil([&] { return player().state() == MusicPlayerState::playing; }, 11));
    EXPECT_EQ(player().player(), replay);
    EXPECT_NEAR(replay->currentTime(), 10.0, 0.3);
    EXPECT_EQ(cachedFiles(), QStringList{first.fileName()});
    ASSERT_TRUE(stepUntil([&] { return messages().size() == 2; }, 7));
    // The tick that found 25 s or less left came before the last step's 0.1 s of sound.
    const double leftAtTick = replay->duration() - replay->currentTime() + 0.1;
    EXPECT_LE(leftAtTick, 25.0);
    EXPECT_GT(leftAtTick, 24.0);
    EXPECT_TRUE(standin->requests(QStringLiteral("/sonvale")).isEmpty());
}

TEST_F(MainStreamTest, AFailedDownloadStreamsTheAddress)
{
    scriptNextTrack(media("tone-660.mp3"));
    Standin::Answer missing;
    missing.status = 404;
    missing.body = "not here";
    missing.contentType = QStringLiteral("text/plain");
    standin->script(QStringLiteral("GET"), QStringLiteral("/media/tone-660.mp3"), missing);

    start(QUrl(media("tone-440.mp3")));
    ASSERT_TRUE(stepUntil([&] { return !remainingAtRequest.isEmpty(); }, 20));

    // The remote address is queued and stored; storing it deleted the first track's file.
    EXPECT_EQ(manager().localTrackURL(), QUrl(media("tone-660.mp3")));
    EXPECT_TRUE(cachedFiles().isEmpty());
    ASSERT_NE(player().crossfadePlayer(), nullptr);
    EXPECT_EQ(player().crossfadePlayer()->itemLocation(), media("tone-660.mp3"));
    ASSERT_TRUE(stepUntil([&] { return player().state() == MusicPlayerState::playing; }, 12, 50));
    EXPECT_EQ(player().player()->status(), ItemStatus::readyToPlay);
    EXPECT_GT(level(step(), 660), 0.1);
    // The failed download, then the stream of the same address.
    EXPECT_GE(standin->requests(QStringLiteral("/media/tone-660.mp3")).size(), 2);

    // A later store replaces the remote address and deletes nothing.
    const QUrl next = runTask(manager().downloadTrack(QUrl(media("tone-880.m4a"))));
    EXPECT_TRUE(next.fileName().endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(cachedFiles(), QStringList{next.fileName()});
}

TEST_F(MainStreamTest, TheSignedOutStreamGoesOnPastItsSecondSong)
{
    // Built-in songs of 40 s each.
    QTemporaryDir resources;
    for (const QString &name : PlaylistManager::freeSongs())
        ASSERT_TRUE(QFile::copy(resource(name.size() % 2 ? "tone-440.mp3" : "tone-660.mp3"),
                                resources.filePath(name + QStringLiteral(".mp3"))));
    ScopedResources shipped(resources.path());
    start(QUrl::fromLocalFile(resources.filePath(QStringLiteral("free.mp3"))), MusicManager::Source::login);

    // Three songs: two changes, each at 25 s before the end of the song playing.
    ASSERT_TRUE(stepUntil([&] { return remainingAtRequest.size() == 2; }, 50));
    ASSERT_TRUE(stepUntil([&] { return player().crossfadePlayer() && !player().isCrossfading() &&
                                       player().player()->currentTime() > 10.5; }, 12));
    EXPECT_LE(remainingAtRequest[1], 25.0);
    EXPECT_GT(remainingAtRequest[1], 24.0);
    EXPECT_EQ(player().state(), MusicPlayerState::playing);
    EXPECT_GT(rmsLeft(step()), 0.05);
    ASSERT_TRUE(stepUntil([&] { return remainingAtRequest.size() == 3; }, 20));

    // No backend, no event; the built-in songs stay where they are.
    EXPECT_TRUE(standin->requests(QStringLiteral("/sonvale")).isEmpty());
    EXPECT_EQ(tracked(QStringLiteral("refresh_auto")), 0);
    ASSERT_TRUE(manager().localTrackURL());
    EXPECT_TRUE(QFileInfo::exists(manager().localTrackURL()->toLocalFile()));
    EXPECT_EQ(QDir(resources.path()).entryList(QDir::Files).size(), PlaylistManager::freeSongs().size());
}

TEST_F(MainStreamTest, VolumeChangesPostEachAndSendOneEventAfterTheBurst)
{
    int posted = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().observe(NotificationName::soundscapeVolumeChanged, &context,
                                                          [&](const QVariantMap &) { ++posted; });
    analytics->clear();
    for (int i = 1; i <= 5; ++i) {
        manager().setVolume(0.1f * float(i));
        clock.clock.advance(200);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 5);
    EXPECT_FLOAT_EQ(player().volume(), 0.5f);
    clock.clock.advance(1799);
    EXPECT_EQ(tracked(QStringLiteral("main_vol_change")), 0);
    clock.clock.advance(1);
    EXPECT_EQ(tracked(QStringLiteral("main_vol_change")), 1);
    clock.clock.advance(5000);
    EXPECT_EQ(tracked(QStringLiteral("main_vol_change")), 1);
}

TEST_F(MainStreamTest, StartsAtATenthAndForgetsAListenerThatHasGone)
{
    CrossfadeMusicPlayer other{20, CrossfadeMusicPlayer::PlayerType::main, 10.0f, 25.0, *engine};
    MainPlayerManager fresh{other, network, repository, crash};
    EXPECT_FLOAT_EQ(other.volume(), 1.0f);
    QCoreApplication::processEvents(); // a later turn
    EXPECT_FLOAT_EQ(other.volume(), 0.1f);

    auto gone = std::make_unique<QObject>();
    int heard = 0;
    QObject::connect(&fresh, &MainPlayerManager::nextTrackNeeded, gone.get(), [&heard] { ++heard; });
    Q_EMIT fresh.nextTrackNeeded();
    EXPECT_EQ(heard, 1);
    gone.reset();
    Q_EMIT fresh.nextTrackNeeded(); // nobody left to hear it, and nothing touches what went
    EXPECT_EQ(heard, 1);
}

// Each next-track request answers with its own failure, told by kind; nothing of it stays on the
// manager for a later request to read.
TEST_F(MainStreamTest, EachNextTrackRequestAnswersWithItsOwnFailure)
{
    const auto answer = [](int status, const char *body, bool drop = false) {
        Standin::Answer a;
        a.status = status;
        a.body = body;
        a.drop = drop;
        return a;
    };
    const char *const track = R"({"success":true,"message":"ok","soundscapes":{"main":"http://127.0.0.1:1/a.mp3",)"
                              R"("layer":"calm","song_name":"A","artist_name":"B","frequency":432}})";
    const struct {
        const char *what;
        Standin::Answer answer;
        std::optional<ServiceErrorKind> kind;
    } cases[] = {
        {"no answer", answer(200, "", true), ServiceErrorKind::Offline},
        {"401", answer(401, R"({"success":false,"message":"expired"})"), ServiceErrorKind::SignedOut},
        {"server error page", answer(502, "<html>bad gateway</html>"), ServiceErrorKind::Refused},
        {"deactivated", answer(403, R"({"success":false,"message":"deactivated"})"), ServiceErrorKind::Deactivated},
        {"undecodable 200", answer(200, R"({"success":"true"})"), ServiceErrorKind::BadAnswer},
        {"a track", answer(200, track), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), c.answer);
        const auto result = runTask(music->requestNextTrack());
        EXPECT_EQ(result ? std::nullopt : std::optional(result.error().kind), c.kind);
    }
    settle();
}
