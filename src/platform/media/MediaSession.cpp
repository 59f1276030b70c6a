#include "platform/media/MediaSession.h"

#include "platform/Installed.h"

#include "platform/Logger.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <atomic>
#include <cmath>

namespace sv::platform {

namespace {

const Logger &logger()
{
    static const Logger log("MediaSession", "mpris");
    return log;
}

std::size_t slot(RemoteCommand command) { return std::size_t(command); }

QString commandName(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::play: return QStringLiteral("play");
    case RemoteCommand::pause: return QStringLiteral("pause");
    case RemoteCommand::nextTrack: return QStringLiteral("nextTrack");
    }
    return {};
}

// The bus is reported missing once a run, however many sessions are made.
std::atomic<bool> g_missingBusLogged{false};

} // namespace

// org.mpris.MediaPlayer2: who we are. The window is neither raised nor quit from the desktop.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(QObject *object) : QDBusAbstractAdaptor(object) {}

    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return MediaSession::kIdentity; }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the commands and what plays.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayerAdaptor(QObject *object, MediaSession &session) : QDBusAbstractAdaptor(object), m_session(session) {}

    QString playbackStatus() const { return m_session.playbackStatusText(); }
    double rate() const { return 1.0; }
    void setRate(double rate) { m_session.requestRate(rate); }
    QVariantMap metadata() const { return m_session.metadata(); }
    double volume() const { return m_session.volume(); }
    void setVolume(double volume) { m_session.requestVolume(volume); }
    qlonglong position() const { return 0; }
    bool canGoNext() const { return m_session.isAvailable(RemoteCommand::nextTrack); }
    bool canGoPrevious() const { return false; }
    bool canPlay() const { return m_session.isAvailable(RemoteCommand::play); }
    bool canPause() const { return m_session.isAvailable(RemoteCommand::pause); }
    bool canSeek() const { return false; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { m_session.perform(RemoteCommand::nextTrack); }
    void Previous() {}
    void Pause() { m_session.perform(RemoteCommand::pause); }
    void PlayPause() { m_session.performPlayPause(); }
    void Stop() {}
    void Play() { m_session.perform(RemoteCommand::play); }
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MediaSession &m_session;
};

MediaSession &MediaSession::shared() { return Installed<MediaSession>::get(); }

MediaSession::MediaSession(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_bus(connection), m_object(new QObject(this))
{
    new MprisRootAdaptor(m_object);
    new MprisPlayerAdaptor(m_object, *this);

    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        if (!g_missingBusLogged.exchange(true))
            logger().warning(QStringLiteral("No session bus: media keys and Now Playing are not available"));
        return;
    }
    if (!bus.registerObject(kObjectPath, m_object, QDBusConnection::ExportAdaptors)) {
        logger().warning(QStringLiteral("Media session object could not be registered: ") +
                         bus.lastError().message());
        return;
    }
    if (!bus.registerService(kBusName)) {
        logger().warning(QStringLiteral("Media session name could not be taken: ") + bus.lastError().message());
        bus.unregisterObject(kObjectPath);
        return;
    }
    m_registered = true;
    logger().debug(QStringLiteral("Media session registered as ") + kBusName);
}

MediaSession::~MediaSession()
{
    if (!m_registered)
        return;
    m_bus.unregisterService(kBusName);
    m_bus.unregisterObject(kObjectPath);
}

void MediaSession::setHandler(RemoteCommand command, Handler handler)
{
    const bool before = isAvailable(command);
    m_handlers[slot(command)] = std::move(handler);
    if (before != isAvailable(command))
        propertiesChanged(availability());
}

bool MediaSession::hasHandler(RemoteCommand command) const { return bool(m_handlers[slot(command)]); }

void MediaSession::setEnabled(RemoteCommand command, bool enabled)
{
    const bool before = isAvailable(command);
    m_enabled[slot(command)] = enabled;
    if (before != isAvailable(command))
        propertiesChanged(availability());
}

bool MediaSession::isEnabled(RemoteCommand command) const { return m_enabled[slot(command)]; }

bool MediaSession::isAvailable(RemoteCommand command) const { return isEnabled(command) && hasHandler(command); }

RemoteCommandStatus MediaSession::perform(RemoteCommand command)
{
    if (!isAvailable(command)) {
        logger().debug(QStringLiteral("Remote command refused: ") + commandName(command));
        return RemoteCommandStatus::commandFailed;
    }
    // A copy: the handler may replace itself.
    const Handler handler = m_handlers[slot(command)];
    const RemoteCommandStatus status = handler();
    logger().debug(QStringLiteral("Remote command ") + commandName(command) +
                   (status == RemoteCommandStatus::success ? QStringLiteral(": success")
                                                           : QStringLiteral(": failed")));
    return status;
}

RemoteCommandStatus MediaSession::performPlayPause()
{
    return perform(m_state == NowPlayingPlaybackState::playing ? RemoteCommand::pause : RemoteCommand::play);
}

void MediaSession::setNowPlayingInfo(const std::optional<NowPlayingInfo> &info)
{
    m_info = info;
    ++m_trackNumber;
    propertiesChanged({{QStringLiteral("Metadata"), metadata()}});
}

void MediaSession::setPlaybackState(NowPlayingPlaybackState state)
{
    if (m_state == state)
        return;
    m_state = state;
    propertiesChanged({{QStringLiteral("PlaybackStatus"), playbackStatusText()}});
}

void MediaSession::setVolume(double volume)
{
    if (m_volume == volume)
        return;
    m_volume = volume;
    propertiesChanged({{QStringLiteral("Volume"), m_volume}});
}

void MediaSession::setVolumeHandler(VolumeHandler handler) { m_volumeHandler = std::move(handler); }

void MediaSession::requestVolume(double volume)
{
    // Below 0 is silence and above 1 is full volume, infinities included; only a value that is no
    // number at all says nothing.
    if (std::isnan(volume)) {
        logger().debug(QStringLiteral("Volume from the desktop ignored: not a number"));
        return;
    }
    const double clamped = volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume;
    if (!m_volumeHandler) {
        logger().debug(QStringLiteral("Volume from the desktop ignored: no handler"));
        return;
    }
    const VolumeHandler handler = m_volumeHandler; // a copy: the handler may replace itself
    handler(clamped);
}

bool MediaSession::requestRate(double rate)
{
    if (rate == 1.0)
        return true;
    if (rate == 0.0) {
        // A desktop that writes no rate at all means a pause.
        perform(RemoteCommand::pause);
        return true;
    }
    logger().debug(QStringLiteral("Rate from the desktop ignored: ") + QString::number(rate));
    return false;
}

QString MediaSession::playbackStatusText() const
{
    switch (m_state) {
    case NowPlayingPlaybackState::playing: return QStringLiteral("Playing");
    case NowPlayingPlaybackState::paused:
    case NowPlayingPlaybackState::interrupted: return QStringLiteral("Paused");
    case NowPlayingPlaybackState::unknown:
    case NowPlayingPlaybackState::stopped: return QStringLiteral("Stopped");
    }
    return QStringLiteral("Stopped");
}

QVariantMap MediaSession::metadata() const
{
    if (!m_info)
        return {{QStringLiteral("mpris:trackid"),
                 QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack")))}};
    // A live stream has no length: mpris:length is left out.
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/io/sonvale/Sonvale/track/") +
                                             QString::number(m_trackNumber)))},
        {QStringLiteral("xesam:title"), m_info->title},
        {QStringLiteral("xesam:artist"), QStringList{m_info->artist}},
    };
}

QVariantMap MediaSession::availability() const
{
    return {{QStringLiteral("CanGoNext"), isAvailable(RemoteCommand::nextTrack)},
            {QStringLiteral("CanPlay"), isAvailable(RemoteCommand::play)},
            {QStringLiteral("CanPause"), isAvailable(RemoteCommand::pause)}};
}

void MediaSession::propertiesChanged(const QVariantMap &changed)
{
    if (!m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

} // namespace sv::platform

#include "MediaSession.moc"
