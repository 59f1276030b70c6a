#include "app/shell/DesktopShell.h"

#include "app/shell/AppStorage.h"
#include "designsystem/kit/Localization.h"
#include "platform/Paths.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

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

bool ApplicationBusObject::forward(QDBusConnection bus, const QString &service, const QString &action, int timeoutMs)
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call;
    if (action.isEmpty()) {
        call = QDBusMessage::createMethodCall(service, objectPath(), interfaceName(), QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        call = QDBusMessage::createMethodCall(service, objectPath(), interfaceName(), QStringLiteral("ActivateAction"));
        call << action << QVariantList() << QVariantMap();
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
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
