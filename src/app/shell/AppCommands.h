#pragma once

#include "audio/players/MusicPlayerState.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace sv {

// What the commands act on: the player, and the window and process around it. The application
// gives the real ones; tests give fakes.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    virtual bool isReady() const = 0;
    virtual bool isCrossfading() const = 0;
    virtual audio::MusicPlayerState mainState() const = 0;
    virtual void pauseAll(int seconds) = 0;
    virtual void playAll() = 0;
    virtual void refreshAfterFailure() = 0;
    virtual void logRefresh() = 0;
    virtual float mainVolume() const = 0;
    virtual void setMainVolume(float volume) = 0;
    virtual void track(const QString &event) = 0;
    virtual void post(const QString &notification) = 0;
    virtual void printLine(const QString &line) = 0;
    virtual void reopenMainWindow() = 0;
    virtual void openHelpCenter() = 0;
    // Ends the process at once, without the termination steps.
    virtual void quitNow() = 0;
};

// The application's commands, in one model that the window's shortcuts, the tray menu and the
// launcher's actions are all built from.
class AppCommands final : public QObject {
    Q_OBJECT
public:
    enum class Command { playStop, refresh, volumeUp, volumeDown, layers, mixer, timer, reopen, helpCenter, quit };
    Q_ENUM(Command)
    // Where a command comes from: the tray's play/stop also writes a line to standard output.
    enum class Origin { window, tray, launcher };

    struct Descriptor {
        Command command;
        QString actionName; // the launcher's and the bus's name for it
        QString titleKey;   // a localisation key
        QString shortcut;   // the key sequence, portable text ("Space", "Ctrl+R"); empty: none

        friend bool operator==(const Descriptor &, const Descriptor &) = default;
    };

    explicit AppCommands(CommandTarget &target, QObject *parent = nullptr);

    // The actions menu of the window: play/stop, refresh, volume up and down, layers, mixer, timer.
    static QList<Descriptor> windowCommands();
    // The tray's ten items: the seven of the window, then reopen, help centre, quit.
    static QList<Descriptor> trayCommands();
    // The launcher's items, in their order, with a separator (none) where the launcher groups them.
    static QList<std::optional<Descriptor>> launcherCommands();
    static std::optional<Descriptor> descriptor(Command command);
    // Only the ten names of the model are accepted.
    static std::optional<Command> fromActionName(const QString &name);

    void trigger(Command command, Origin origin = Origin::window);
    // A launcher or bus action by name; false (and nothing done) for a name that is not one of ours.
    bool triggerAction(const QString &name, Origin origin = Origin::launcher);

    // For the window's shortcuts.
    Q_INVOKABLE bool triggerFromWindow(const QString &actionName) { return triggerAction(actionName, Origin::window); }

private:
    void togglePlayStop(Origin origin);
    void refreshMainPlayer();
    void changeVolume(float delta);
    void postWhenReady(const QString &notification);

    CommandTarget &m_target;
};

} // namespace sv
