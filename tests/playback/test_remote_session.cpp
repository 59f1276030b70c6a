// The Now Playing texts of a session, and the remote-command bridge where no session bus exists.
#include "TestSupport.h"

#include "playback/PlaybackManager.h"
#include "playback/PlayerSession.h"

#include <gtest/gtest.h>

using namespace sv;
using platform::MediaSession;
using platform::RemoteCommand;
using platform::RemoteCommandStatus;

namespace {

WeatherModel weather(std::optional<QString> region, std::optional<double> c, std::optional<double> f,
                     std::optional<QString> condition = QStringLiteral("Sunny"))
{
    WeatherModel w;
    w.region = std::move(region);
    w.tempC = c;
    w.tempF = f;
    if (condition)
        w.condition = ConditionModel{*condition, QStringLiteral("//icon.png")};
    return w;
}

} // namespace

TEST(PlayerSessionText, SessionsOfWeathers)
{
    const QString r25 = QStringLiteral("Llanfairpwllgwyngyllgogog");  // 25 characters
    const QString r26 = r25 + QStringLiteral("e");
    const QString accents = QStringLiteral("Ä") + QString(25, QLatin1Char('b')); // 26 graphemes
    struct Case {
        std::optional<WeatherModel> weather;
        PlayerSession expected;
    };
    const Case cases[] = {
        {weather(QStringLiteral("Berlin"), 21, 69.8),
         {QStringLiteral("Berlin"), QStringLiteral("Sunny, 21.0°C"), QStringLiteral("Sunny, 69.8°F")}},
        {weather(QStringLiteral("Oslo"), -3.25, 26.15, QStringLiteral("Snow")),
         {QStringLiteral("Oslo"), QStringLiteral("Snow, -3.25°C"), QStringLiteral("Snow, 26.15°F")}},
        {weather(QStringLiteral("Rome"), 18.5, 0.1 + 0.2),
         {QStringLiteral("Rome"), QStringLiteral("Sunny, 18.5°C"), QStringLiteral("Sunny, 0.30000000000000004°F")}},
        {weather(r25, 1, 2), {r25, QStringLiteral("Sunny, 1.0°C"), QStringLiteral("Sunny, 2.0°F")}},
        {weather(r26, 1, 2), {r25 + QStringLiteral("..."), QStringLiteral("Sunny, 1.0°C"), QStringLiteral("Sunny, 2.0°F")}},
        {weather(accents, 0, 32), {accents.left(25) + QStringLiteral("..."), QStringLiteral("Sunny, 0.0°C"),
                                   QStringLiteral("Sunny, 32.0°F")}},
        // Incomplete weathers give the empty session.
        {std::nullopt, {}},
        {weather(QString(), 21, 70), {}},
        {weather(std::nullopt, 21, 70), {}},
        {weather(QStringLiteral("Berlin"), 21, std::nullopt), {}},
        {weather(QStringLiteral("Berlin"), std::nullopt, 70), {}},
        {weather(QStringLiteral("Berlin"), 21, 70, std::nullopt), {}},
    };
    for (const auto &c : cases) {
        const PlayerSession s = makePlayerSession(c.weather);
        EXPECT_EQ(s.location, c.expected.location);
        EXPECT_EQ(s.weatherC, c.expected.weatherC);
        EXPECT_EQ(s.weatherF, c.expected.weatherF);
    }
    // A decomposed accent counts as one character.
    const QString decomposed = QStringLiteral("A\u0308") + QString(24, QLatin1Char('b')) + QStringLiteral("cd");
    EXPECT_EQ(makePlayerSession(weather(decomposed, 1, 2)).location,
              QStringLiteral("A\u0308") + QString(24, QLatin1Char('b')) + QStringLiteral("..."));
}

TEST(PlayerSessionText, PlaceNamesAreCutAtTwentyFiveUserPerceivedCharacters)
{
    // Each name is given as its user-perceived characters, so the expected cut needs no boundary finder.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString couple = QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468");
    const QStringList flags = {QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                               QStringLiteral("\U0001F1EF\U0001F1F5"), QStringLiteral("\U0001F1E7\U0001F1F7")};
    const auto repeated = [](QStringList pattern, int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out.append(pattern.at(i % pattern.size()));
        return out;
    };
    const auto ascii = [](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out.append(QString(QLatin1Char(char('a' + i % 26))));
        return out;
    };
    struct Case {
        const char *name;
        QStringList characters;
    };
    const Case cases[] = {
        {"a joined emoji sequence, then flags", QStringList{family} + repeated(flags, 27)},
        {"joined sequences and flags in turn", repeated({couple, flags[0], family, flags[1]}, 28)},
        {"flags only", repeated(flags, 26)},
        {"flags only, 25", repeated(flags, 25)},
        {"ascii then flags", ascii(23) + repeated(flags, 5)},
        {"skin tones, keycaps and presentation selectors",
         repeated({QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("1\uFE0F\u20E3"), QStringLiteral("\u2764\uFE0F")}, 28)},
        {"combining marks", repeated({QStringLiteral("e\u0301"), QStringLiteral("a\u0308\u0304"), QStringLiteral("o")}, 28)},
        {"conjoining jamo", repeated({QStringLiteral("\u1100\u1161\u11A8"), QStringLiteral("\u1102\u1165")}, 27)},
        {"right-to-left with points",
         repeated({QStringLiteral("\u05E9\u05B8\u05C1"), QStringLiteral("\u05DC"), QStringLiteral("\u05D5\u05B9"),
                   QStringLiteral("\u05DD")}, 28)},
        {"right-to-left with marks", repeated({QStringLiteral("\u0645\u064E"), QStringLiteral("\u0635"),
                                               QStringLiteral("\u0631\u0652"), QStringLiteral(" ")}, 26)},
        {"ascii 24", ascii(24)},
        {"ascii 25", ascii(25)},
        {"ascii 26", ascii(26)},
        {"ascii 28", ascii(28)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString region = c.characters.join(QString());
        const QString expected = c.characters.size() <= 25
                                     ? region
                                     : QString(c.characters.mid(0, 25).join(QString()) + QStringLiteral("..."));
        EXPECT_EQ(makePlayerSession(weather(region, 1, 2)).location, expected);
    }
}

TEST(PlayerSessionText, TitlesFollowTheUnit)
{
    const PlayerSession s = makePlayerSession(weather(QStringLiteral("Berlin"), 21, 69.8));
    EXPECT_EQ(nowPlayingTitle(s, true), QStringLiteral("Berlin, Sunny, 21.0°C"));
    EXPECT_EQ(nowPlayingTitle(s, false), QStringLiteral("Berlin, Sunny, 69.8°F"));
    EXPECT_EQ(nowPlayingTitle(PlayerSession{}, true), QStringLiteral(", "));
}

// No session bus in this process: the session says so once and works without the desktop.
TEST(PlaybackManagerWithoutBus, CommandsReachTheClosuresAndTheMissingBusIsLoggedOnce)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sonvale-test-bus");
    test::LogCapture log;
    MediaSession session(QDBusConnection::sessionBus());
    MediaSession second(QDBusConnection::sessionBus());
    EXPECT_FALSE(session.isRegistered());
    EXPECT_EQ(log.count(QStringLiteral("No session bus")), 1);

    PlaybackManager manager(session);
    EXPECT_TRUE(manager.nextEnabled());
    EXPECT_FALSE(manager.playbackState());
    // Before the coordinator sets its closures every command fails.
    for (auto command : {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::nextTrack})
        EXPECT_EQ(session.perform(command), RemoteCommandStatus::commandFailed);
    EXPECT_FALSE(session.isAvailable(RemoteCommand::pause));
    EXPECT_FALSE(session.isAvailable(RemoteCommand::play));

    int pauses = 0, nexts = 0;
    manager.setDidPause([&] { return ++pauses, true; });
    manager.setDidHitNext([&] { return ++nexts, true; });
    EXPECT_TRUE(session.isAvailable(RemoteCommand::pause));
    EXPECT_FALSE(session.isAvailable(RemoteCommand::play));
    EXPECT_EQ(session.perform(RemoteCommand::pause), RemoteCommandStatus::success);
    EXPECT_EQ(session.perform(RemoteCommand::nextTrack), RemoteCommandStatus::success);
    EXPECT_EQ(session.perform(RemoteCommand::play), RemoteCommandStatus::commandFailed);

    // Next follows nextEnabled; a closure answering false fails the command.
    manager.setNextEnabled(false);
    EXPECT_EQ(session.perform(RemoteCommand::nextTrack), RemoteCommandStatus::commandFailed);
    manager.setNextEnabled(true);
    manager.setDidHitNext([&] { return ++nexts, false; });
    EXPECT_EQ(session.perform(RemoteCommand::nextTrack), RemoteCommandStatus::commandFailed);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(nexts, 2);

    // An absent state is kept but not shown; PlayPause pauses only while playing.
    manager.setPlaybackState(PlaybackManagerProtocol::PlaybackState::playing);
    manager.setPlaybackState(std::nullopt);
    EXPECT_FALSE(manager.playbackState());
    EXPECT_EQ(session.playbackStatusText(), QStringLiteral("Playing"));
    EXPECT_EQ(session.performPlayPause(), RemoteCommandStatus::success);
    EXPECT_EQ(pauses, 2);
    manager.setPlaybackState(PlaybackManagerProtocol::PlaybackState::paused);
    EXPECT_EQ(session.performPlayPause(), RemoteCommandStatus::commandFailed);
    EXPECT_EQ(pauses, 2);

    manager.setNowPlaying(QStringLiteral("Berlin, Sunny, 21.0°C"), QStringLiteral("Sonvale"));
    ASSERT_TRUE(session.nowPlayingInfo());
    EXPECT_TRUE(session.nowPlayingInfo()->isLiveStream);
}

TEST(PlaybackManagerWithoutBus, HandlersOutliveTheManagerAsFailures)
{
    MediaSession session(QDBusConnection::sessionBus());
    {
        PlaybackManager manager(session);
        manager.setDidPause([] { return true; });
        EXPECT_EQ(session.perform(RemoteCommand::pause), RemoteCommandStatus::success);
    }
    EXPECT_EQ(session.perform(RemoteCommand::pause), RemoteCommandStatus::commandFailed);
}
