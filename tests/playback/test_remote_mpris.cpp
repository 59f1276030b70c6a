// Remote commands and Now Playing over MPRIS 2 on a private session bus (a dbus-daemon started by the
// test), read and driven through a second connection as a desktop would.
#include "TestSupport.h"

#include "core/NotificationNames.h"
#include "platform/NotificationCenter.h"
#include "playback/PlaybackManager.h"
#include "playback/PlayerSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sv;
using platform::MediaSession;

namespace {

// Collects the PropertiesChanged signals of the player interface.
class ChangeListener final : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival. The checks read by index, so the list is cleared before each step
    // that is looked at.
    QList<QVariantMap> changes;

public Q_SLOTS:
    // The signature must match the string given to SLOT when connecting, which is resolved only at
    // run time. The names of invalidated properties are not used.
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &)
    {
        // All interfaces of an object share this signal, and its first argument tells which one
        // changed.
        if (interface == MediaSession::kPlayerInterface)
            changes.append(properties);
    }
};

// Plays the desktop's side on a connection of its own, so calls and signals really pass through
// the daemon. The connection name is known to the whole process, so only one Desktop should exist
// at a time: the destructor of one would drop the name for the other.
class Desktop {
public:
    explicit Desktop(const QString &address)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("desktop")))
    {
    }
    ~Desktop() { QDBusConnection::disconnectFromBus(QStringLiteral("desktop")); }

    // A call through the bus, waited for with the event loop running (the service answers from it).
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(MediaSession::kBusName, MediaSession::kObjectPath, interface, method);
        message.setArguments(arguments);
        // Asynchronous because the service lives in this same thread: a blocking call would stop
        // the event loop that has to answer it. After a timeout the reply is an invalid message,
        // not a crash.
        QDBusPendingCallWatcher watcher(bus.asyncCall(message));
        EXPECT_TRUE(test::waitUntil([&] { return watcher.isFinished(); }, 5000));
        return watcher.reply();
    }
    // An error reply or a timeout gives an invalid QVariant, which converts to false, 0 or an
    // empty string.
    QVariant property(const QString &name, const QString &interface = MediaSession::kPlayerInterface)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // Get wraps its result in a D-Bus variant, which has to be opened before the value can be
        // converted.
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }
    // The value must travel as a D-Bus variant, since Set takes two strings and a variant; a bare
    // double would give the call another signature. The raw reply is returned so that a test can
    // tell an accepted write from an error.
    QDBusMessage set(const QString &name, const QVariant &value)
    {
        return call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {MediaSession::kPlayerInterface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    QVariantMap metadata()
    {
        // A map nested in a variant arrives as a still packed QDBusArgument, so a plain toMap
        // would come back empty.
        const QVariant value = property(QStringLiteral("Metadata"));
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    QDBusConnection bus;
};

} // namespace

TEST(RemoteMpris, PropertiesAndCommandsOnTheSessionBus)
{
    QProcess daemon;
    // With --nofork the daemon stays the direct child of this process, so terminate reaches it.
    // The address is printed to descriptor 1, the standard output read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    // Waits for a whole line, so that the address is not read in part.
    ASSERT_TRUE(test::waitUntil([&] { return daemon.canReadLine(); }, 5000));
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8()); // before the first use of the session bus

    {
        // The inner block destroys the session, the manager and the desktop while the daemon still
        // runs.
        MediaSession session(QDBusConnection::sessionBus());
        ASSERT_TRUE(session.isRegistered());
        PlaybackManager manager(session);

        Desktop desktop(address);
        ASSERT_TRUE(desktop.bus.isConnected());
        // The daemon itself answers this question, not the service in this thread, so a blocking
        // call cannot lock up here.
        EXPECT_TRUE(desktop.bus.interface()->isServiceRegistered(MediaSession::kBusName).value());
        ChangeListener listener;
        ASSERT_TRUE(desktop.bus.connect(MediaSession::kBusName, MediaSession::kObjectPath,
                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("PropertiesChanged"), &listener,
                                        SLOT(changed(QString, QVariantMap, QStringList))));

        EXPECT_EQ(desktop.property(QStringLiteral("Identity"), MediaSession::kRootInterface).toString(),
                  QStringLiteral("Sonvale"));
        EXPECT_EQ(desktop.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
        // Play and pause are not offered as long as no closure is set for them, while Next is
        // offered from the start.
        EXPECT_FALSE(desktop.property(QStringLiteral("CanPlay")).toBool());
        EXPECT_FALSE(desktop.property(QStringLiteral("CanPause")).toBool());
        EXPECT_TRUE(desktop.property(QStringLiteral("CanGoNext")).toBool());
        EXPECT_TRUE(desktop.property(QStringLiteral("CanControl")).toBool());

        // The coordinator's closures: pause and next post "system refresh sonvale"; play stays absent.
        int refreshes = 0;
        QObject context;
        platform::NotificationCenter::defaultCenter().observe(NotificationName::systemRefreshSonvale, &context,
                                                              [&](const QVariantMap &) { ++refreshes; });
        const auto post = [] {
            platform::NotificationCenter::defaultCenter().post(NotificationName::systemRefreshSonvale);
            return true;
        };
        // Pause and Next share one closure, so the counter adds up both. Each check below relies
        // on the running total to tell whether a command was delivered.
        manager.setDidPause(post);
        manager.setDidHitNext(post);
        EXPECT_TRUE(desktop.property(QStringLiteral("CanPause")).toBool());
        EXPECT_FALSE(desktop.property(QStringLiteral("CanPlay")).toBool());

        // Now Playing: the title and the artist, a live stream without a length.
        WeatherModel weather;
        weather.region = QStringLiteral("Berlin");
        weather.tempC = 21;
        weather.tempF = 69.8;
        weather.condition = ConditionModel{QStringLiteral("Sunny"), {}};
        // The reads above ran the event loop, and the bus keeps the order of one sender's
        // messages. Signals sent before those replies have therefore arrived, and clearing leaves
        // the next ones at index 0.
        listener.changes.clear();
        // The title is joined from the region, the condition and the temperature: with 21 it ends
        // in "21.0°C", and the 69.8 does not appear.
        manager.setNowPlaying(nowPlayingTitle(makePlayerSession(weather), true), QStringLiteral("Sonvale"));
        manager.setPlaybackState(PlaybackManagerProtocol::PlaybackState::playing);
        const QVariantMap metadata = desktop.metadata();
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Berlin, Sunny, 21.0°C"));
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("Sonvale")});
        EXPECT_FALSE(metadata.contains(QStringLiteral("mpris:length")));
        // MPRIS requires an object path here; a plain string would have the wrong D-Bus type.
        EXPECT_TRUE(metadata.value(QStringLiteral("mpris:trackid")).canConvert<QDBusObjectPath>());
        EXPECT_EQ(desktop.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        // Signals arrive on their own time, so they are waited for. The metadata was set before
        // the state, which fixes the order of the two entries.
        ASSERT_TRUE(test::waitUntil([&] { return listener.changes.size() >= 2; }, 5000));
        EXPECT_TRUE(listener.changes[0].contains(QStringLiteral("Metadata")));
        EXPECT_EQ(listener.changes[1].value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

        // Pause and Next reach the closures and change nothing of the playback.
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("Pause"));
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("Next"));
        EXPECT_EQ(refreshes, 2);
        // The commands only run closures. The status shown changes through setPlaybackState, so it
        // is still Playing after a Pause.
        EXPECT_EQ(desktop.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

        // During a crossfade Next is not offered and not delivered.
        listener.changes.clear();
        manager.setNextEnabled(false);
        EXPECT_FALSE(desktop.property(QStringLiteral("CanGoNext")).toBool());
        ASSERT_TRUE(test::waitUntil([&] { return !listener.changes.isEmpty(); }, 5000));
        EXPECT_EQ(listener.changes[0].value(QStringLiteral("CanGoNext")), QVariant(false));
        // The method can still be called although it is not offered; the closure just does not run
        // and the total stays at 2.
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("Next"));
        EXPECT_EQ(refreshes, 2);
        manager.setNextEnabled(true);
        EXPECT_TRUE(desktop.property(QStringLiteral("CanGoNext")).toBool());

        // PlayPause: a pause while playing; otherwise a play, which is refused. Play is refused too.
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("PlayPause"));
        EXPECT_EQ(refreshes, 3);
        manager.setPlaybackState(PlaybackManagerProtocol::PlaybackState::paused);
        EXPECT_EQ(desktop.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("PlayPause"));
        desktop.call(MediaSession::kPlayerInterface, QStringLiteral("Play"));
        EXPECT_EQ(refreshes, 3);
        EXPECT_EQ(desktop.property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

        // Rate and Volume are writable while CanControl is true. The only rate is the normal one.
        EXPECT_EQ(desktop.set(QStringLiteral("Rate"), 1.0).type(), QDBusMessage::ReplyMessage);
        desktop.set(QStringLiteral("Rate"), 2.0);
        for (const char *rate : {"Rate", "MinimumRate", "MaximumRate"})
            EXPECT_EQ(desktop.property(QLatin1String(rate)).toDouble(), 1.0) << rate;
        // Neither the normal rate nor the refused 2.0 counts as a command.
        EXPECT_EQ(refreshes, 3);
        // A rate of 0 is a pause (as the Pause method), and the rate stays the normal one.
        EXPECT_EQ(desktop.set(QStringLiteral("Rate"), 0.0).type(), QDBusMessage::ReplyMessage);
        // The pause closure runs even though the status already shows Paused, unlike PlayPause
        // above, which then asks for a play.
        EXPECT_EQ(refreshes, 4);
        EXPECT_EQ(desktop.property(QStringLiteral("Rate")).toDouble(), 1.0);
        desktop.set(QStringLiteral("Rate"), std::nan(""));
        desktop.set(QStringLiteral("Rate"), -1.0);
        // Only a rate of exactly 0 is a pause here: neither NaN nor -1 adds to the total of 4.
        EXPECT_EQ(refreshes, 4);

        // A volume reaches the coordinator's closure within 0..1; the desktop sees what it then shows.
        QList<float> written;
        // The closure records what it receives and hands it back through setVolume, which is how
        // the written value becomes the one shown on the bus.
        manager.setDidChangeVolume([&](float v) {
            written.append(v);
            manager.setVolume(v);
        });
        listener.changes.clear();
        for (const double volume : {0.4, 1.7, -0.3})
            EXPECT_EQ(desktop.set(QStringLiteral("Volume"), volume).type(), QDBusMessage::ReplyMessage) << volume;
        // 0.4 passes unchanged, 1.7 is cut to 1 and -0.3 is raised to 0.
        EXPECT_EQ(written, (QList<float>{0.4f, 1.0f, 0.0f}));
        EXPECT_EQ(desktop.property(QStringLiteral("Volume")).toDouble(), 0.0);
        ASSERT_TRUE(test::waitUntil([&] { return listener.changes.size() >= 3; }, 5000));
        // Each write sends its own signal, so index 1 belongs to the 1.7 and already carries the
        // clamped value.
        EXPECT_EQ(listener.changes[1].value(QStringLiteral("Volume")).toDouble(), 1.0);
        // A volume set from the program's side does not run the closure: the list below still has
        // three entries. 0.25 is exact in a float, so it can be compared without a tolerance.
        manager.setVolume(0.25f);
        EXPECT_EQ(desktop.property(QStringLiteral("Volume")).toDouble(), 0.25);

        // A volume that is not a number changes nothing: the music is not muted; an infinite one is
        // clamped as any other.
        EXPECT_EQ(desktop.set(QStringLiteral("Volume"), std::nan("")).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(written, (QList<float>{0.4f, 1.0f, 0.0f}));
        EXPECT_EQ(desktop.property(QStringLiteral("Volume")).toDouble(), 0.25);
        for (const double volume : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
            EXPECT_EQ(desktop.set(QStringLiteral("Volume"), volume).type(), QDBusMessage::ReplyMessage) << volume;
        // The infinities add 1 and 0 to the three earlier entries, and the NaN has left none
        // between them.
        EXPECT_EQ(written, (QList<float>{0.4f, 1.0f, 0.0f, 1.0f, 0.0f}));
    }

    daemon.terminate();
    // Waits for the daemon to end, since destroying a QProcess that is still running kills the
    // process.
    daemon.waitForFinished(5000);
}

#include "test_remote_mpris.moc"
