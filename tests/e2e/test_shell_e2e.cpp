// The application shell, driven as a person would: the window, the root screen, a second launch,
// the tray's and the launcher's actions, and the two ways to quit.

#include "E2eHarness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include <csignal>

#include <gtest/gtest.h>

using namespace sv::e2e;

namespace {

// The window's background token.
const QColor kBackground(26, 28, 33);

// The English title of a localisation key.
QString english(const QString &key)
{
    QFile file(qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/strings/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
}

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounds of what stands out from the background in the window's middle third.
QRect centreContent(const QImage &image)
{
    QRect bounds;
    for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!near(image.pixelColor(x, y), kBackground, 30))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// What the root screen shows: not drawn yet, the spinner alone, or a route's screen (here the
// placeholder's name, a line of text across the middle).
enum class Shown { nothing, spinner, screen };

Shown shown(const QImage &image)
{
    if (image.isNull() || !near(image.pixelColor(5, 5), kBackground))
        return Shown::nothing;
    const QRect content = centreContent(image);
    if (content.isEmpty())
        return Shown::nothing;
    return content.width() <= 20 && content.height() <= 20 ? Shown::spinner : Shown::screen;
}

class ShellE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.isReady()) << harness.failure().toStdString(); }

    // Waits until the window of `app` shows `what`; the last picture is kept as `name`.
    bool waitForShown(ChildProcess &app, qulonglong window, Shown what, const QString &name)
    {
        // A screen fades in: the picture kept is the one that no longer changes.
        QImage last;
        return waitFor([&] {
            if (!app.isRunning())
                return false;
            const QImage image(harness.screenshot(window, name));
            const bool settled = what != Shown::screen || image == last;
            last = image;
            if (shown(image) == what && settled)
                return true;
            // A route's own screen (the welcome screen on its animated background, which never stands
            // still) is known by the window's report of the stack, given once the screen has faded in.
            return what == Shown::screen && QByteArray(app.output() + app.errorOutput()).contains("navigation: ");
        }, 20000);
    }

    // Starts the application and waits until its window shows the welcome route.
    std::optional<qulonglong> launchToWelcome(ChildProcess *&app, const QString &name)
    {
        app = &harness.launch();
        const auto window = harness.waitForWindow(app->pid());
        if (!window || !waitForShown(*app, *window, Shown::screen, name))
            return std::nullopt;
        return window;
    }

    std::string diagnostics(ChildProcess &app) { return QByteArray(app.output() + app.errorOutput()).toStdString(); }

    E2eHarness harness;
};

} // namespace

TEST_F(ShellE2e, TheWindowIsFixedAndTheRootShowsTheSpinnerUntilTheSessionIsChecked)
{
    // The keyring answers late, as one waiting for its unlock does: the stored session cannot be read
    // yet, so the root screen has nothing to route to.
    HeldBusService keyring(harness.bus().address(), QStringLiteral("org.freedesktop.secrets"));
    ASSERT_TRUE(keyring.isRunning());

    ChildProcess &app = harness.launch();
    const auto window = harness.waitForWindow(app.pid());
    ASSERT_TRUE(window) << diagnostics(app);

    EXPECT_EQ(harness.windowName(*window), english(QStringLiteral("app:name")));
    const auto geometry = harness.geometry(*window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->rect.size(), QSize(500, 800));
    // Not resizable: the window manager is told one size as both the least and the most.
    const SizeHints hints = harness.sizeHints(*window);
    EXPECT_EQ(hints.minimum, QSize(500, 800));
    EXPECT_EQ(hints.maximum, QSize(500, 800));
    // On the taskbar by default.
    const ToolResult state = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(*window),
                                                               QStringLiteral("_NET_WM_STATE")},
                                     harness.toolEnvironment());
    EXPECT_FALSE(state.out.contains("SKIP_TASKBAR")) << state.out.constData();

    ASSERT_TRUE(waitFor([&] { return keyring.heldCalls() > 0; })) << diagnostics(app);
    ASSERT_TRUE(waitForShown(app, *window, Shown::spinner, QStringLiteral("shell-spinner"))) << diagnostics(app);

    // The keyring goes away: nobody is signed in, and the welcome route replaces the spinner.
    keyring.release();
    ASSERT_TRUE(waitForShown(app, *window, Shown::screen, QStringLiteral("shell-welcome"))) << diagnostics(app);
    EXPECT_TRUE(app.isRunning());
}

TEST_F(ShellE2e, ASecondLaunchRaisesTheFirstAndEnds)
{
    ChildProcess *first = nullptr;
    const auto window = launchToWelcome(first, QStringLiteral("shell-first-launch"));
    ASSERT_TRUE(window) << diagnostics(*first);

    // Another program's window on top, with the focus.
    ChildProcess other;
    ASSERT_TRUE(other.start(QStringLiteral("xlogo"), {QStringLiteral("-geometry"), QStringLiteral("600x900+0+0")},
                            harness.toolEnvironment()));
    const auto otherWindow = harness.waitForWindowOfClass(QStringLiteral("xlogo"));
    ASSERT_TRUE(otherWindow);
    ASSERT_TRUE(harness.focus(*otherWindow));
    ASSERT_TRUE(waitFor([&] { return harness.stackingOrder().value(harness.stackingOrder().size() - 1) == *otherWindow; }));

    ChildProcess &second = harness.launch();
    ASSERT_TRUE(second.waitForExit(15000)) << diagnostics(second);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.errorOutput().contains("already running")) << diagnostics(second);
    EXPECT_FALSE(harness.waitForWindow(second.pid(), 0));

    // The first instance comes to the front. (Whether it also takes the focus is the window
    // manager's call; this display runs none.)
    EXPECT_TRUE(waitFor([&] { return harness.stackingOrder().value(harness.stackingOrder().size() - 1) == *window; }));
    EXPECT_TRUE(first->isRunning());
    harness.screenshot(*window, QStringLiteral("shell-raised"));
    other.stop(SIGTERM);
}

TEST_F(ShellE2e, ClosingTheWindowKeepsTheApplicationAndALaunchBringsTheWindowBack)
{
    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-before-close"));
    ASSERT_TRUE(window) << diagnostics(*app);

    ASSERT_TRUE(harness.close(*window));
    ASSERT_TRUE(waitFor([&] { return !harness.isViewable(*window); })) << diagnostics(*app);
    EXPECT_TRUE(app->isRunning());

    // The launcher's entry (a plain second launch) shows the same window again.
    ChildProcess &second = harness.launch();
    ASSERT_TRUE(second.waitForExit(15000)) << diagnostics(second);
    EXPECT_EQ(second.exitCode(), 0);
    // (A closed window gives up its native window; the one shown again is a new one.)
    const auto reopened = harness.waitForWindow(app->pid());
    ASSERT_TRUE(reopened) << diagnostics(*app);
    EXPECT_TRUE(waitForShown(*app, *reopened, Shown::screen, QStringLiteral("shell-reopened")));
    EXPECT_EQ(harness.geometry(*reopened)->rect.size(), QSize(500, 800));
    EXPECT_EQ(harness.sizeHints(*reopened).maximum, QSize(500, 800));
}

TEST_F(ShellE2e, TheTrayShowsTheTenCommandsAndItsQuitEndsWithoutTheTerminationEvents)
{
    TrayHost tray(harness.bus().address());
    ASSERT_TRUE(tray.isRunning());

    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-tray-welcome"));
    ASSERT_TRUE(window) << diagnostics(*app);
    const auto item = tray.waitForItem();
    ASSERT_TRUE(item) << diagnostics(*app);

    QStringList labels;
    for (const auto &entry : tray.menu(*item)) {
        if (!entry.separator && entry.visible)
            labels.append(QString(entry.label).remove(QLatin1Char('_')));
    }
    QStringList expected;
    for (const char *key : {"menubar:play_stop", "menubar:refresh", "menubar:soundscape_volume_up",
                            "menubar:soundscape_volume_down", "keyboardshortcuts:layers", "keyboardshortcuts:mixer",
                            "keyboardshortcuts:timer", "menubar:reopen", "side_menu:help_and_support:help_center",
                            "menubar:quit"})
        expected.append(english(QString::fromLatin1(key)));
    EXPECT_EQ(labels, expected);

    ASSERT_TRUE(tray.clickMenu(*item, english(QStringLiteral("menubar:quit"))));
    ASSERT_TRUE(app->waitForExit(10000)) << diagnostics(*app);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_FALSE(app->errorOutput().contains("Sonvale quit")) << diagnostics(*app); // the ordinary end did not run

    // The next run sends what the first one queued, and its own ordinary quit: the termination
    // events come from the second run alone.
    ChildProcess &again = harness.launch();
    ASSERT_TRUE(harness.waitForWindow(again.pid())) << diagnostics(again);
    ASSERT_TRUE(again.stop(SIGTERM)) << diagnostics(again);
    EXPECT_EQ(again.exitCode(), 0) << diagnostics(again);
    const QStringList events = harness.standin().analyticsEvents();
    EXPECT_EQ(events.count(QStringLiteral("app_opened")), 2) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(events.count(QStringLiteral("app_quit")), 1) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(events.count(QStringLiteral("app_closed")), 1) << events.join(QLatin1Char(',')).toStdString();
}

TEST_F(ShellE2e, NoTrayItemWhileTheSettingIsOff)
{
    QDir().mkpath(harness.homePath() + QStringLiteral("/config/sonvale"));
    QFile defaults(harness.homePath() + QStringLiteral("/config/sonvale/sonvale-defaults.conf"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[General]\nshowMenuBarExtra=false\n");
    defaults.close();
    TrayHost tray(harness.bus().address());
    ASSERT_TRUE(tray.isRunning());

    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-no-tray"));
    ASSERT_TRUE(window) << diagnostics(*app);
    // The tray item takes its bus name before the window is made: none was taken.
    for (const QString &name : harness.busNames())
        EXPECT_FALSE(name.startsWith(QLatin1String("org.kde.StatusNotifierItem"))) << name.toStdString();
    EXPECT_TRUE(tray.items().isEmpty());
    EXPECT_TRUE(app->isRunning());
}

TEST_F(ShellE2e, TheWindowsKeysBeforeThePlayerIsReadyOnlyMoveTheVolume)
{
    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-keys"));
    ASSERT_TRUE(window) << diagnostics(*app);

    const auto volume = [&] { return harness.mediaPlayerProperty(QStringLiteral("Volume")); };
    const auto status = [&] { return harness.mediaPlayerProperty(QStringLiteral("PlaybackStatus")).toString(); };
    ASSERT_TRUE(waitFor([&] { return volume().isValid(); })) << diagnostics(*app);
    const QString statusBefore = status();
    const double before = volume().toDouble();

    // Nobody is signed in, so the player never becomes ready: play/stop and the panel keys do nothing.
    for (const char *keys : {"space", "l", "m", "t", "ctrl+r"})
        ASSERT_TRUE(harness.key(*window, QString::fromLatin1(keys)));
    // The volume keys need no readiness.
    ASSERT_TRUE(harness.key(*window, QStringLiteral("Down")));
    EXPECT_TRUE(waitFor([&] { return std::abs(volume().toDouble() - std::max(0.0, before - 0.1)) < 1e-3; }))
        << volume().toDouble() << " from " << before;
    ASSERT_TRUE(harness.key(*window, QStringLiteral("Up")));
    EXPECT_TRUE(waitFor([&] { return std::abs(volume().toDouble() - std::min(1.0, std::max(0.0, before - 0.1) + 0.1)) < 1e-3; }))
        << volume().toDouble();
    EXPECT_EQ(status(), statusBefore);
    EXPECT_TRUE(app->isRunning());
}

TEST_F(ShellE2e, HiddenFromTheTaskbarWhenTheSettingSaysSo)
{
    QDir().mkpath(harness.homePath() + QStringLiteral("/config/sonvale"));
    QFile defaults(harness.homePath() + QStringLiteral("/config/sonvale/sonvale-defaults.conf"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[General]\nhideFromTheDock=true\n");
    defaults.close();

    ChildProcess &app = harness.launch();
    const auto window = harness.waitForWindow(app.pid());
    ASSERT_TRUE(window) << diagnostics(app);
    const ToolResult state = runTool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(*window),
                                                               QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_WINDOW_TYPE")},
                                     harness.toolEnvironment());
    EXPECT_TRUE(state.out.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.out.constData();
    EXPECT_TRUE(state.out.contains("_NET_WM_STATE_SKIP_PAGER")) << state.out.constData();
    // Still an ordinary window of the fixed size, not a tool window.
    EXPECT_TRUE(state.out.contains("_NET_WM_WINDOW_TYPE_NORMAL")) << state.out.constData();
    EXPECT_FALSE(state.out.contains("_NET_WM_WINDOW_TYPE_UTILITY")) << state.out.constData();
    EXPECT_EQ(harness.sizeHints(*window).maximum, QSize(500, 800));
}

TEST_F(ShellE2e, CtrlQInTheWindowRunsTheTerminationSteps)
{
    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-before-ctrl-q"));
    ASSERT_TRUE(window) << diagnostics(*app);

    ASSERT_TRUE(harness.key(*window, QStringLiteral("ctrl+q")));
    ASSERT_TRUE(app->waitForExit(15000)) << diagnostics(*app);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(app->errorOutput().contains("Sonvale quit")) << diagnostics(*app);

    const QStringList events = harness.standin().analyticsEvents();
    const qsizetype opened = events.indexOf(QStringLiteral("app_opened"));
    const qsizetype quit = events.indexOf(QStringLiteral("app_quit"));
    const qsizetype closed = events.indexOf(QStringLiteral("app_closed"));
    EXPECT_GE(opened, 0) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_GT(quit, opened) << events.join(QLatin1Char(',')).toStdString();
    EXPECT_GT(closed, quit) << events.join(QLatin1Char(',')).toStdString();
}

TEST_F(ShellE2e, LauncherActionsReachTheRunningInstanceAndOnlyTheTenNamesAreTaken)
{
    ChildProcess *app = nullptr;
    const auto window = launchToWelcome(app, QStringLiteral("shell-launcher"));
    ASSERT_TRUE(window) << diagnostics(*app);

    // Names that are not ours, from the command line and straight over the bus: ignored.
    ChildProcess &unknown = harness.launch({QStringLiteral("--action=shutdown")});
    ASSERT_TRUE(unknown.waitForExit(15000));
    EXPECT_EQ(unknown.exitCode(), 0);
    EXPECT_TRUE(unknown.errorOutput().contains("Unknown action ignored: shutdown")) << diagnostics(unknown);
    for (const char *name : {"Quit", "quit ", "../quit", "", "app.quit"}) {
        const ToolResult call = runTool(
            QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), QStringLiteral("io.sonvale.Sonvale"),
             QStringLiteral("--object-path"), QStringLiteral("/io/sonvale/Sonvale"), QStringLiteral("--method"),
             QStringLiteral("org.freedesktop.Application.ActivateAction"), QString::fromLatin1(name), QStringLiteral("[]"),
             QStringLiteral("{}")},
            harness.toolEnvironment());
        EXPECT_TRUE(call.ok()) << name << call.err.constData();
    }
    // Round trips through the running instance show that it is still there after them.
    ChildProcess &reopen = harness.launch({QStringLiteral("--action=reopen")});
    ASSERT_TRUE(reopen.waitForExit(15000));
    EXPECT_EQ(reopen.exitCode(), 0);
    EXPECT_TRUE(app->isRunning()) << diagnostics(*app);

    // The launcher's Quit: the running instance ends at once, without the termination steps.
    ChildProcess &quit = harness.launch({QStringLiteral("--action=quit")});
    ASSERT_TRUE(quit.waitForExit(15000));
    EXPECT_EQ(quit.exitCode(), 0) << diagnostics(quit);
    ASSERT_TRUE(app->waitForExit(10000)) << diagnostics(*app);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(app->errorOutput().contains("Quit at once")) << diagnostics(*app);
    EXPECT_FALSE(app->errorOutput().contains("Sonvale quit"));
    EXPECT_FALSE(harness.standin().analyticsEvents().contains(QStringLiteral("app_quit")));
}
