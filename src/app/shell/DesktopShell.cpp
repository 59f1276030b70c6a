#include "app/shell/DesktopShell.h"

#include "appcore/AppStorage.h"
#include "designsystem/kit/Localization.h"
#include "platform/Paths.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QDBusMessage>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sv {

ApplicationBusObject::ApplicationBusObject(std::function<void()> activate, std::function<bool(const QString &)> action,
                                           QObject *parent)
    : QObject(parent), m_activate(std::move(activate)), m_action(std::move(action))
{
}

bool ApplicationBusObject::registerOn(QDBusConnection bus)
{
    return bus.isConnected() && bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
}

QDBusMessage ApplicationBusObject::handOverCall(const QString &service, const QString &action)
{
    QDBusMessage call;
    if (action.isEmpty()) {
        call = QDBusMessage::createMethodCall(service, objectPath(), interfaceName(), QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(service, objectPath(), interfaceName(), QStringLiteral("ActivateAction"));
        call << action << QVariantList() << QVariantMap();
    }
    return call;
}

void ApplicationBusObject::Activate(const QVariantMap &)
{
    QTimer::singleShot(0, this, [this] { m_activate(); });
}

void ApplicationBusObject::ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
{
    if (!AppCommands::fromActionName(name))
        return;
    // Run on a later turn, never inside the bus call.
    QTimer::singleShot(0, this, [this, name] { m_action(name); });
}

void ApplicationBusObject::Open(const QStringList &, const QVariantMap &)
{
    // Addresses reach the sign-in through its own hand-over; an open only brings the window back.
    Activate({});
}

TrayMenu::TrayMenu(AppCommands &commands, AppStorage &storage, QObject *parent)
    : QObject(parent), m_commands(commands), m_storage(storage), m_menu(std::make_unique<QMenu>())
{
    for (const auto &d : AppCommands::trayCommands()) {
        QAction *action = m_menu->addAction(localized(d.titleKey));
        if (!d.shortcut.isEmpty())
            action->setShortcut(QKeySequence(d.shortcut));
        action->setObjectName(d.actionName);
        const auto command = d.command;
        connect(action, &QAction::triggered, this,
                [this, command] { m_commands.trigger(command, AppCommands::Origin::tray); });
    }
    connect(&m_storage, &AppStorage::showMenuBarExtraChanged, this, &TrayMenu::update);
    update();
}

TrayMenu::~TrayMenu() = default;

void TrayMenu::update()
{
    const bool wanted = m_storage.showMenuBarExtra() && QSystemTrayIcon::isSystemTrayAvailable();
    if (!wanted) {
        m_icon.reset();
        return;
    }
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setIcon(QIcon(platform::Paths::resourceFile(QStringLiteral("images/sonvale-menubar.svg"))));
    m_icon->setToolTip(localized(QStringLiteral("app:name")));
    m_icon->setContextMenu(m_menu.get());
    m_icon->show();
}

void reopenWindow(QWindow *window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void setKeptOffTaskbar(QWindow *window, bool hidden)
{
    xcb_connection_t *connection = window && window->handle() ? x11Connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE || skipPager == XCB_ATOM_NONE)
        return;
    // A mapped window asks the window manager, through the root window (EWMH: 1 adds, 0 removes).
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = state;
    event.data.data32[0] = hidden ? 1 : 0;
    event.data.data32[1] = skipTaskbar;
    event.data.data32[2] = skipPager;
    event.data.data32[3] = 1; // a normal application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    if (!hidden)
        reopenWindow(window);
}

void keepOffTaskbar(QWindow *window)
{
    xcb_connection_t *connection = window ? x11Connection() : nullptr;
    if (!connection)
        return;
    const auto atom = [connection](const char *name) { return internAtom(connection, name); };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skip[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || skip[0] == XCB_ATOM_NONE || skip[1] == XCB_ATOM_NONE)
        return;
    // Before the first map the state is the window's own property; the toolkit keeps what it finds
    // there when it adds its own states.
    window->create();
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 2,
                        skip);
    xcb_flush(connection);
}

} // namespace sv

namespace sv {

SleepWatcher::SleepWatcher(std::function<void(bool)> handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected())
        m_watching = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                                 SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool sleeping) { m_handler(sleeping); }

} // namespace sv
