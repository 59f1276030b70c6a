#pragma once

#include "app/shell/AppCommands.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWindow;

namespace sv {

class AppStorage;

// The running instance on the session bus, under the application's name: a later launch activates it
// or hands it one of the launcher's actions. Only the ten action names of the command model are taken.
class ApplicationBusObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static QString objectPath() { return QStringLiteral("/io/sonvale/Sonvale"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.Application"); }

    ApplicationBusObject(std::function<void()> activate, std::function<bool(const QString &)> action,
                         QObject *parent = nullptr);

    bool registerOn(QDBusConnection bus);
    // The call that asks the instance holding `service` to activate, or to run `action` when one is given.
    static QDBusMessage handOverCall(const QString &service, const QString &action);

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData);
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platformData);

private:
    std::function<void()> m_activate;
    std::function<bool(const QString &)> m_action;
};

// The tray item: the ten commands, shown while "showMenuBarExtra" is on and a tray host exists.
class TrayMenu final : public QObject {
    Q_OBJECT
public:
    TrayMenu(AppCommands &commands, AppStorage &storage, QObject *parent = nullptr);
    ~TrayMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    void update();

private:
    AppCommands &m_commands;
    AppStorage &m_storage;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

// Brings `window` back: out of the minimised state, shown, raised and activated.
void reopenWindow(QWindow *window);

// Asks the window manager to keep `window` off the taskbar and the pager (EWMH skip-taskbar and
// skip-pager states), on X11; elsewhere nothing. Call before the window is first shown.
void keepOffTaskbar(QWindow *window);
// The same for a window already shown: asks the window manager to add or remove both states; a window
// brought back to the taskbar is activated as well.
void setKeptOffTaskbar(QWindow *window, bool hidden);

} // namespace sv

namespace sv {

// Sleep and wake from logind's PrepareForSleep on the system bus, when one answers.
class SleepWatcher final : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(std::function<void(bool sleeping)> handler, QObject *parent = nullptr);
    bool isWatching() const { return m_watching; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    std::function<void(bool)> m_handler;
    bool m_watching = false;
};

} // namespace sv
