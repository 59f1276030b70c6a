#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>

namespace sv::platform {

// The remote commands the desktop's media controls send.
enum class RemoteCommand { play, pause, nextTrack };
// How a handler answered a command.
enum class RemoteCommandStatus { success, commandFailed };
// The playback state shown beside the Now Playing information.
enum class NowPlayingPlaybackState { unknown, playing, paused, stopped, interrupted };

// What the desktop shows for the current item.
struct NowPlayingInfo {
    QString title;
    QString artist;
    bool isLiveStream = false;
};

// The application's media session on the desktop: MPRIS 2 on the session bus under
// "org.mpris.MediaPlayer2.sonvale" at /org/mpris/MediaPlayer2, with the interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player.
//
// Commands: Play, Pause and Next reach the handler of their command; PlayPause is a pause while the
// playback state is playing, otherwise a play. A command without a handler, or disabled, is refused
// (nothing happens). CanPlay, CanPause and CanGoNext say whether the command has a handler and is
// enabled. The Now Playing information becomes Metadata (xesam:title, xesam:artist; a live stream has
// no mpris:length) and the state becomes PlaybackStatus; every change is announced with
// PropertiesChanged.
//
// Rate is always 1.0 (its minimum and maximum): a write of 1.0 is accepted and changes nothing, any
// other rate is ignored. Volume shows the volume the application sets here; a write from the desktop
// is clamped to 0..1 and handed to the volume handler, which sets the sound's volume (and then shows
// it here).
//
// Where no session bus exists, or the name is taken, this is written to the log once and the session
// goes on without the desktop. Main thread only.
class MediaSession final : public QObject {
    Q_OBJECT
public:
    static inline const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.sonvale");
    static inline const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    static inline const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
    static inline const QString kIdentity = QStringLiteral("Sonvale");

    using Handler = std::function<RemoteCommandStatus()>;
    using VolumeHandler = std::function<void(double volume)>;

    // The application's session, as the composition root built it.
    static MediaSession &shared();

    // Registers the session on `bus` (the session bus in the application).
    explicit MediaSession(const QDBusConnection &bus, QObject *parent = nullptr);
    ~MediaSession() override;

    // Whether the session is on the bus under its name.
    bool isRegistered() const { return m_registered; }

    // The command's handler (replacing the previous one); an empty one removes it.
    void setHandler(RemoteCommand command, Handler handler);
    bool hasHandler(RemoteCommand command) const;
    // Commands start enabled.
    void setEnabled(RemoteCommand command, bool enabled);
    bool isEnabled(RemoteCommand command) const;
    // Whether the desktop is told it may send the command: a handler and enabled.
    bool isAvailable(RemoteCommand command) const;

    // Runs a command as the desktop sent it.
    RemoteCommandStatus perform(RemoteCommand command);
    // PlayPause: a pause while playing, otherwise a play.
    RemoteCommandStatus performPlayPause();

    // Replaces the whole Now Playing information; none clears it.
    void setNowPlayingInfo(const std::optional<NowPlayingInfo> &info);
    const std::optional<NowPlayingInfo> &nowPlayingInfo() const { return m_info; }
    void setPlaybackState(NowPlayingPlaybackState state);
    NowPlayingPlaybackState playbackState() const { return m_state; }

    // The volume the desktop shows (1.0 until set); a change is announced.
    void setVolume(double volume);
    double volume() const { return m_volume; }
    // Receives the desktop's volume writes, clamped to 0..1; an empty one removes it (writes are then
    // ignored).
    void setVolumeHandler(VolumeHandler handler);
    // A volume as the desktop wrote it: clamped to 0..1 (an infinite one too) and handed on; not a
    // number is ignored.
    void requestVolume(double volume);
    // A rate as the desktop wrote it: only the normal rate is accepted, and a rate of 0 acts as a pause
    // command. Whether it was taken.
    bool requestRate(double rate);

    // The values of the player interface's properties, as the bus shows them.
    QString playbackStatusText() const;
    QVariantMap metadata() const;

private:
    void propertiesChanged(const QVariantMap &changed);
    QVariantMap availability() const;

    QDBusConnection m_bus;
    QObject *m_object = nullptr; // what is exported, with its two adaptors
    bool m_registered = false;
    std::array<Handler, 3> m_handlers;
    std::array<bool, 3> m_enabled{true, true, true};
    std::optional<NowPlayingInfo> m_info;
    NowPlayingPlaybackState m_state = NowPlayingPlaybackState::unknown;
    quint64 m_trackNumber = 0;
    double m_volume = 1.0;
    VolumeHandler m_volumeHandler;
};

} // namespace sv::platform
