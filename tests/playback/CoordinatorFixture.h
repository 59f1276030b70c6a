#pragma once

// The playback coordinator on an offline engine and the manual clock, against the stand-in backend and
// identity service, with a listener really signed in (a session the identity client holds and the
// settings flag set).

#include "FakePlaybackService.h"
#include "PlaybackTestUtil.h"
#include "test_repository_fixture.h"

#include "playback/ActionQueue.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/LocalAudioPlayerManager.h"
#include "auth/AuthenticationManager.h"
#include "platform/identity/IdentityClient.h"
#include "platform/identity/IdentityConfig.h"
#include "platform/identity/TokenStore.h"
#include "platform/identity/WebSignIn.h"
#include "playback/MusicManager.h"
#include "playback/TaskManager.h"
#include "playback/UserSettings.h"
#include "services/device/NetworkMonitorService.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sv::test {

// Reports a working network once, from inside start(), so no event has to be waited for before the
// status is known.
class ConnectedPath final : public platform::PathMonitor {
public:
    void start(Handler onUpdate) override { onUpdate(platform::PathStatus::satisfied); }
    void cancel() override {}
};

// Reports that no page could be opened, so a web sign-in in a test never starts a browser.
class NoBrowser final : public platform::identity::UrlOpener {
public:
    bool open(const QUrl &) override { return false; }
};

inline constexpr int kRate = 48000;
inline const QString kEmail = QStringLiteral("ada@example.org");
inline const QString kPassword = QStringLiteral("Passw0rd1");

class CoordinatorTest : public RepositoryTest {
protected:
    static void SetUpTestSuite()
    {
        standin = new Standin(); // the generated stand-in media: songs, tones, layers 102 to 110
        analytics = std::make_shared<RecordingAnalyticsClient>();
        productAnalyticsEngine().setClient(analytics);
        productAnalyticsEngine().initialize(QStringLiteral("token"));
    }

    void SetUp() override
    {
        RepositoryTest::SetUp();
        signIn();
        makeCoordinator();
    }

    void TearDown() override
    {
        // The settings were given a pointer to the music manager, so they go first. Events left
        // behind are then run while the layers, the repository and the engine still exist.
        settings.reset();
        music.reset();
        drainEvents();
    }

    // A stand-in listener signed in through the authentication manager.
    void signIn()
    {
        const QJsonObject user{{QStringLiteral("email"), kEmail},
                               {QStringLiteral("password"), kPassword},
                               {QStringLiteral("given_name"), QStringLiteral("Ada")}};
        standin->post(QStringLiteral("/__standin/identity/users"), QJsonDocument(user).toJson(QJsonDocument::Compact));
        ASSERT_EQ(runTask(auth->signIn(kEmail, kPassword)), true);
        drainEvents();
        ASSERT_TRUE(config.isUserSignedIn());
        ASSERT_TRUE(store->holdsSession());
    }

    // The environment gets plain pointers to members of the fixture, so the repository must not
    // outlive them. The host ends with a slash, which baseUrl() leaves off.
    std::unique_ptr<SonvaleRepository> signedInRepository()
    {
        SonvaleRepositoryEnvironment environment;
        environment.host = standin->baseUrl() + QLatin1Char('/');
        environment.configuration = &config;
        environment.crash = &crash;
        environment.auth = auth.get();
        environment.position = &position;
        return std::make_unique<SonvaleRepository>(environment);
    }

    void makeCoordinator()
    {
        // The settings go first, because they point to the manager and the layers that are
        // replaced below.
        settings.reset();
        backend = signedInRepository();
        layers = std::make_unique<LayerManager>(*backend, QString(), recorded.manager);
        MusicManager::Services s;
        s.engine = engine.get();
        auto service = std::make_unique<FakePlaybackService>();
        // The music manager will own the fake; this pointer is kept so a test can reach it, and it
        // is valid only as long as that manager lives.
        remote = service.get();
        s.playbackService = std::move(service);
        s.repository = backend.get();
        s.pulseAnalytics = &pulse;
        s.network = &network;
        s.layer = layers.get();
        s.scheduler = &scheduler;
        s.configuration = &config;
        s.beatsPlayer = &beats;
        s.crash = &crash;
        s.analytics = recorded.manager;
        music = std::make_unique<MusicManager>(std::move(s));
        settings = std::make_unique<UserSettings>(UserSettings::Services{music.get(), layers.get(), &config, &defaults});
        drainEvents(); // the callbacks are wired on a later turn
    }

    static platform::identity::IdentityConfig identityConfig()
    {
        auto c = platform::identity::IdentityConfig::fromBuildSettings();
        c.endpoint = QUrl(standin->baseUrl() + QStringLiteral("/identity/"));
        c.webDomain = QStringLiteral("127.0.0.1:") + QString::number(standin->port());
        return c;
    }

    // A next-track answer of the stand-in's shape with `main` as the track.
    static QByteArray nextTrackBody(const QString &main, const QJsonObject &preferences,
                                    const QString &weatherName = QStringLiteral("light_rain"))
    {
        // This report is separate from weatherName, which goes into the soundscape: with the
        // default argument the report says Sunny while the soundscape's weather is light_rain.
        const QJsonObject weather{
            {QStringLiteral("region"), QStringLiteral("Berlin")},
            {QStringLiteral("temp_c"), 21.0},
            {QStringLiteral("temp_f"), 69.8},
            {QStringLiteral("condition"), QJsonObject{{QStringLiteral("text"), QStringLiteral("Sunny")},
                                                      {QStringLiteral("icon"), QStringLiteral("//cdn.example.org/1.png")}}},
            {QStringLiteral("lat"), 52.52},
            {QStringLiteral("lng"), 13.405},
        };
        const QJsonObject body{
            {QStringLiteral("success"), true},
            {QStringLiteral("message"), QStringLiteral("ok")},
            {QStringLiteral("soundscapes"),
             QJsonObject{{QStringLiteral("main"), main},
                         {QStringLiteral("layer"), QStringLiteral("calm")},
                         {QStringLiteral("song_name"), QStringLiteral("Tone")},
                         {QStringLiteral("artist_name"), QStringLiteral("Stand-in")},
                         {QStringLiteral("frequency"), 432},
                         {QStringLiteral("weather"), weatherName}}},
            {QStringLiteral("user_data"),
             QJsonObject{{QStringLiteral("general"),
                          QJsonObject{{QStringLiteral("uid"), QStringLiteral("u1")},
                                      {QStringLiteral("first_name"), QStringLiteral("Ada")},
                                      {QStringLiteral("last_name"), QString()},
                                      {QStringLiteral("created_at"), QStringLiteral("2024-01-01T00:00:00.000Z")},
                                      {QStringLiteral("email"), kEmail},
                                      {QStringLiteral("affiliate"), false}}},
                         {QStringLiteral("preferences"), preferences}}},
            {QStringLiteral("weather"), weather},
        };
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    static QJsonObject preferences(double mainVol, double layerVol, double weatherVol, bool weatherSync,
                                   const QJsonObject &wizard = {})
    {
        QJsonObject p{
            {QStringLiteral("user_layer_sonvale"), 101},     {QStringLiteral("temp_unit"), QStringLiteral("c")},
            {QStringLiteral("last_main_vol"), mainVol},      {QStringLiteral("last_env_vol"), 0.5},
            {QStringLiteral("last_layer_vol"), layerVol},    {QStringLiteral("last_weather_vol"), weatherVol},
            {QStringLiteral("weather_sync"), weatherSync},   {QStringLiteral("fav_envs_v2"), QJsonArray()},
        };
        // An empty wizard is left out entirely, so the default argument gives an answer without
        // that key.
        if (!wizard.isEmpty())
            p.insert(QStringLiteral("wizard"), wizard);
        return p;
    }

    void scriptNextTrack(const QByteArray &body, int times = 1)
    {
        Standin::Answer answer;
        answer.body = body;
        answer.times = times;
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
    }

    QString media(const char *name) const { return standin->baseUrl() + QStringLiteral("/media/") + QLatin1String(name); }

    // Moves the clock; the coordinator's network answers (the next track, a layer) arrive in real time
    // at that instant, and the players hold decoded sound; renders that much sound.
    std::vector<float> step(int ms = 100)
    {
        // The clock moves first, so work that falls due in this span can start its requests before
        // anything is waited for.
        clock.clock.advance(ms);
        do {
            waitForCoordinator();
            // The list is built anew on each round, because an answer can add or replace layer
            // players.
            std::vector<const audio::CrossfadePlayerBase *> streams{&music->mainStreamPlayer(),
                                                                    &music->weatherStreamPlayer()};
            for (const auto &l : music->layerPlayer().players())
                streams.push_back(l.get());
            for (const auto *stream : streams) {
                waitForDecoder(stream->player(), 0.2);
                // Both players of a stream are waited for, since a crossfade sounds both;
                // rendering ahead of the decoders would make the result depend on the machine's
                // speed.
                waitForDecoder(stream->crossfadePlayer().get(), 0.2);
            }
        } while (music->hasRequestInFlight()); // a status report may have set off another request
        // One millisecond is 48 frames at this rate, so the default step of 100 renders 4800.
        return render(*engine, kRate * ms / 1000);
    }

    // Runs the coordinator's queued work and waits (in real time) until its requests have their answers;
    // then runs what the answers set off. What it waits for on the clock is left for the clock.
    void waitForCoordinator()
    {
        // Queued work may be what starts a request, so it runs before the first look at
        // hasRequestInFlight(); otherwise the wait could end too early.
        settle();
        EXPECT_TRUE(waitUntil([&] { return !music->hasRequestInFlight(); }, 30000));
        settle();
    }

    QList<qint64> selectedIds() const
    {
        QList<qint64> ids;
        for (const auto &l : layers->selectedLayerModels())
            ids.append(l.id);
        return ids;
    }

    // Members are built from here down and destroyed from the bottom up, so the manual clock is in
    // place before the others, and the coordinator goes before the services it was given.
    ScopedManualClock clock;
    // Set by the initialiser of auth, so it has to be declared before it: further down, its own
    // nullptr would overwrite the pointer. The token store itself is handed to the identity
    // client.
    platform::identity::MemoryTokenStore *store = nullptr;
    std::unique_ptr<AuthenticationManager> auth = [this] {
        auto tokens = std::make_unique<platform::identity::MemoryTokenStore>();
        store = tokens.get();
        return std::make_unique<AuthenticationManager>(
            config, std::make_unique<platform::identity::IdentityClient>(identityConfig(), std::move(tokens),
                                                                         std::make_unique<NoBrowser>()));
    }();
    RecordedAnalytics recorded;
    // Offline, so sound is produced only when a test renders it and no audio device is needed.
    std::unique_ptr<audio::Engine> engine = audio::Engine::createOffline(kRate);
    NetworkMonitorService network{std::make_unique<ConnectedPath>()};
    TaskManager scheduler;
    audio::LocalAudioPlayerManager beats{*engine, 0.0};
    SVActionQueueService queue;
    PulseAnalyticsManager pulse{recorded.manager};
    std::unique_ptr<SonvaleRepository> backend;
    std::unique_ptr<LayerManager> layers;
    FakePlaybackService *remote = nullptr;
    std::unique_ptr<MusicManager> music;
    // The listener's settings over this coordinator, as the application builds them.
    std::unique_ptr<UserSettings> settings;
};

} // namespace sv::test
