#include "app/shell/AppCommands.h"

#include "core/NotificationNames.h"

namespace sv {

namespace {
using C = AppCommands::Command;

const QList<AppCommands::Descriptor> &allDescriptors()
{
    static const QList<AppCommands::Descriptor> list = {
        {C::playStop, QStringLiteral("play-stop"), QStringLiteral("menubar:play_stop"), QStringLiteral("Space")},
        {C::refresh, QStringLiteral("refresh"), QStringLiteral("menubar:refresh"), QStringLiteral("Ctrl+R")},
        {C::volumeUp, QStringLiteral("volume-up"), QStringLiteral("menubar:soundscape_volume_up"), QStringLiteral("Up")},
        {C::volumeDown, QStringLiteral("volume-down"), QStringLiteral("menubar:soundscape_volume_down"), QStringLiteral("Down")},
        {C::layers, QStringLiteral("layers"), QStringLiteral("keyboardshortcuts:layers"), QStringLiteral("L")},
        {C::mixer, QStringLiteral("mixer"), QStringLiteral("keyboardshortcuts:mixer"), QStringLiteral("M")},
        {C::timer, QStringLiteral("timer"), QStringLiteral("keyboardshortcuts:timer"), QStringLiteral("T")},
        {C::reopen, QStringLiteral("reopen"), QStringLiteral("menubar:reopen"), QStringLiteral("Ctrl+O")},
        {C::helpCenter, QStringLiteral("help-center"), QStringLiteral("side_menu:help_and_support:help_center"), QString()},
        {C::quit, QStringLiteral("quit"), QStringLiteral("menubar:quit"), QStringLiteral("Ctrl+Q")},
    };
    return list;
}
} // namespace

AppCommands::AppCommands(CommandTarget &target, QObject *parent) : QObject(parent), m_target(target) {}

QList<AppCommands::Descriptor> AppCommands::windowCommands() { return allDescriptors().mid(0, 7); }

QList<AppCommands::Descriptor> AppCommands::trayCommands() { return allDescriptors(); }

QList<std::optional<AppCommands::Descriptor>> AppCommands::launcherCommands()
{
    const auto d = [](C c) { return descriptor(c); };
    return {d(C::playStop), std::nullopt, d(C::volumeUp), d(C::volumeDown), std::nullopt, d(C::layers), d(C::mixer),
            d(C::timer), std::nullopt, d(C::refresh), d(C::reopen), d(C::helpCenter), std::nullopt, d(C::quit)};
}

std::optional<AppCommands::Descriptor> AppCommands::descriptor(Command command)
{
    for (const auto &d : allDescriptors()) {
        if (d.command == command)
            return d;
    }
    return std::nullopt;
}

std::optional<AppCommands::Command> AppCommands::fromActionName(const QString &name)
{
    for (const auto &d : allDescriptors()) {
        if (d.actionName == name)
            return d.command;
    }
    return std::nullopt;
}

bool AppCommands::triggerAction(const QString &name, Origin origin)
{
    const auto command = fromActionName(name);
    if (!command)
        return false;
    trigger(*command, origin);
    return true;
}

void AppCommands::trigger(Command command, Origin origin)
{
    switch (command) {
    case C::playStop: togglePlayStop(origin); break;
    case C::refresh: refreshMainPlayer(); break;
    case C::volumeUp: changeVolume(0.1f); break;
    case C::volumeDown: changeVolume(-0.1f); break;
    case C::layers: postWhenReady(NotificationName::openCloseLayersShortcut); break;
    case C::mixer: postWhenReady(NotificationName::openCloseMixerShortcut); break;
    case C::timer: postWhenReady(NotificationName::openCloseTimerShortcut); break;
    case C::reopen: m_target.reopenMainWindow(); break;
    case C::helpCenter: m_target.openHelpCenter(); break;
    case C::quit: m_target.quitNow(); break;
    }
}

void AppCommands::togglePlayStop(Origin origin)
{
    if (!m_target.isReady())
        return;
    switch (m_target.mainState()) {
    case audio::MusicPlayerState::playing:
    case audio::MusicPlayerState::crossfading:
    case audio::MusicPlayerState::autocrossfade:
        m_target.pauseAll(1);
        break;
    case audio::MusicPlayerState::stopped:
    case audio::MusicPlayerState::paused:
        m_target.playAll();
        break;
    }
    if (origin == Origin::tray)
        m_target.printLine(QStringLiteral("\"Play/Stop button tapped\""));
    m_target.post(NotificationName::stopPlayPlayerHotkey);
}

void AppCommands::refreshMainPlayer()
{
    if (m_target.isCrossfading() || !m_target.isReady())
        return;
    m_target.logRefresh();
    if (m_target.mainState() == audio::MusicPlayerState::paused) {
        m_target.playAll();
        return;
    }
    m_target.track(QStringLiteral("refresh"));
    m_target.refreshAfterFailure();
}

void AppCommands::changeVolume(float delta)
{
    float volume = m_target.mainVolume() + delta;
    if (delta > 0 && volume > 1.0f)
        volume = 1.0f;
    if (delta < 0 && volume <= 0.0f)
        volume = 0.0f;
    m_target.setMainVolume(volume);
}

void AppCommands::postWhenReady(const QString &notification)
{
    if (m_target.isReady())
        m_target.post(notification);
}

} // namespace sv
