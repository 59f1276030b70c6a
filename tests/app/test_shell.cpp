// The shell: the navigation stack, the commands behind keys, tray and launcher, the launch order,
// the player tips' store, the autostart entry and the root screen's first route.

#include "TestSupport.h"
#include "platform/SettingKeys.h"

#include "app/MemoryRelease.h"
#include "app/RootViewModel.h"
#include "appcore/TipManager.h"
#include "appcore/Router.h"
#include "app/shell/AppCommands.h"
#include "platform/LaunchAtLogin.h"
#include "app/shell/LaunchSequence.h"
#include "core/NotificationNames.h"
#include "designsystem/kit/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace sv;
using K = Route::Kind;

namespace {

// Several rounds, since work done in one can queue more for the next. It doesn't wait for anything
// that isn't due yet; for that the tests use waitUntil.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Bottom of the stack first, so the expected lists read from root to top. Changes still queued
// aren't in it, hence the drain() before most comparisons.
QList<K> kinds(const Router &router)
{
    QList<K> list;
    for (const auto &r : router.paths())
        list.append(r.kind);
    return list;
}

// A route with its kind alone; tests that need an address or a handle call the named factories.
Route r(K k) { return Route::make(k); }

} // namespace

// Requests are queued, not applied in the call, so code that reads paths() right after a request
// still sees the old stack.
TEST(Router, ChangesTakeEffectLaterInCallOrder)
{
    Router router;
    router.push(r(K::login));
    EXPECT_TRUE(router.paths().isEmpty());
    // The same kind may stand on the stack twice; push doesn't fold duplicates.
    router.push(r(K::login));
    drain();
    EXPECT_EQ(kinds(router), (QList<K>{K::login, K::login}));

    // In order: setRoot leaves welcome, popToRoot empties the stack, push puts welcome back. If
    // popToRoot kept the first entry, the result would be welcome twice.
    router.setRoot(r(K::welcome));
    router.popToRoot();
    router.push(r(K::welcome));
    drain();
    EXPECT_EQ(kinds(router), QList<K>{K::welcome});
}

// replaceLast on an empty stack doesn't fall back to pushing, so login doesn't appear; setRoot
// does work from empty.
TEST(Router, EmptyStackOperationsChangeNothing)
{
    Router router;
    router.pop();
    router.replaceLast(r(K::login));
    router.popToRoot();
    drain();
    EXPECT_TRUE(router.paths().isEmpty());
    router.setRoot(r(K::home));
    drain();
    EXPECT_EQ(kinds(router), QList<K>{K::home});
}

TEST(Router, PopToKeepsTheTopmostMatchWithTheGivenValues)
{
    struct Case {
        QList<Route> stack;
        Route target;
        QList<K> expected;
    };
    // The third row tells topmost from first: login stands at 0 and 2, and the cut is made above
    // 2, leaving three entries. The last two rows cover no match and a match already on top, both
    // of which leave the stack's kinds as they were.
    const QList<Case> cases = {
        {{r(K::welcome), r(K::login), Route::resetPassword(std::nullopt), Route::codeVerification(QStringLiteral("a")), r(K::passwordChanged)},
         r(K::login), {K::welcome, K::login}},
        {{r(K::home), r(K::account), r(K::accountSettings), r(K::accountResetPassword), r(K::accountResetPasswordSuccess)},
         r(K::accountSettings), {K::home, K::account, K::accountSettings}},
        {{r(K::login), r(K::signUp), r(K::login), r(K::signupVerified)}, r(K::login), {K::login, K::signUp, K::login}},
        {{r(K::welcome), r(K::login)}, r(K::signUp), {K::welcome, K::login}},
        {{r(K::welcome), r(K::login)}, r(K::login), {K::welcome, K::login}},
    };
    for (const auto &c : cases) {
        Router router;
        // setPaths applies at once, which popTo needs: it looks for its destination when it is
        // called, not when its turn comes.
        router.setPaths(c.stack);
        router.popTo(c.target);
        drain();
        EXPECT_EQ(kinds(router), c.expected);
    }

    Router router;
    router.setPaths({r(K::welcome), r(K::login), Route::resetPassword(std::nullopt)});
    // The match goes by kind, so the entry without an address is found, and the route passed in
    // takes its place: still three entries, now with the address.
    router.popTo(Route::resetPassword(QStringLiteral("b@example.com")));
    drain();
    // Stops on a wrong size, as last() on an empty list isn't allowed.
    ASSERT_EQ(router.paths().size(), 3);
    EXPECT_EQ(router.paths().last().email, std::optional<QString>(QStringLiteral("b@example.com")));

    // A popTo that finds nothing queues nothing; a replaceLast after it still replaces the top.
    router.popTo(r(K::signUp));
    // The top is resetPassword, so welcome, login, resetPassword becomes welcome, login, login.
    router.replaceLast(r(K::login));
    drain();
    EXPECT_EQ(kinds(router), (QList<K>{K::welcome, K::login, K::login}));
}

TEST(Router, PopToWhoseDestinationWentMeanwhileChangesNothing)
{
    Router router;
    router.setPaths({r(K::welcome), r(K::login), r(K::signUp)});
    // Still queued when popTo looks, so login is found at position 1 of a stack that will be empty
    // by the time the cut is made. The cut has to check again rather than trust that position.
    router.popToRoot();
    router.popTo(r(K::login)); // found now, gone when its turn comes
    drain();
    EXPECT_TRUE(router.paths().isEmpty());
}

// Addresses and credential handles don't count in a comparison. That lets popTo find a route by
// kind, but it also means that comparing routes can't show a wrong address; tests compare the
// fields for that.
TEST(Route, EqualityAndHashByCaseOnly)
{
    EXPECT_EQ(Route::codeVerification(QStringLiteral("a")), Route::codeVerification(QStringLiteral("b")));
    // Equal routes must hash alike, or a hashed container would hold two routes that compare equal
    // as separate entries.
    EXPECT_EQ(qHash(Route::codeVerification(QStringLiteral("a"))), qHash(Route::codeVerification(QStringLiteral("b"))));
    EXPECT_NE(r(K::login), r(K::home));
    EXPECT_EQ(Route::signupVerification(QStringLiteral("e"), 1), Route::signupVerification(QStringLiteral("f"), 2));
}

namespace {

// Stands in for the application behind the commands. Tests set the plain fields to choose what the
// queries answer, and the actions write themselves into calls in order, so one comparison checks
// what was done, in what order, and that nothing else was.
struct FakeTarget final : CommandTarget {
    bool ready = false;
    bool crossfading = false;
    audio::MusicPlayerState state = audio::MusicPlayerState::stopped;
    float volume = 0.5f;
    QStringList calls;

    bool isReady() const override { return ready; }
    // Separate from the player state crossfading: the tests set this flag and that state
    // independently.
    bool isCrossfading() const override { return crossfading; }
    audio::MusicPlayerState mainState() const override { return state; }
    // The argument goes into the text, so a changed fade length fails the comparison too.
    void pauseAll(int seconds) override { calls << QStringLiteral("pauseAll(%1)").arg(seconds); }
    void playAll() override { calls << QStringLiteral("playAll"); }
    void refreshAfterFailure() override { calls << QStringLiteral("refreshAfterFailure"); }
    void logRefresh() override { calls << QStringLiteral("log"); }
    float mainVolume() const override { return volume; }
    // Writes the field that mainVolume() reads back, so the volume tests can check the value
    // itself instead of the call.
    void setMainVolume(float v) override { volume = v; calls << QStringLiteral("setVolume"); }
    void track(const QString &event) override { calls << QStringLiteral("track ") + event; }
    void post(const QString &notification) override { calls << QStringLiteral("post ") + notification; }
    void printLine(const QString &line) override { calls << QStringLiteral("print ") + line; }
    void reopenMainWindow() override { calls << QStringLiteral("reopen"); }
    void openHelpCenter() override { calls << QStringLiteral("help"); }
    void quitNow() override { calls << QStringLiteral("quitNow"); }
};

} // namespace

// One target is kept throughout and its fields changed between triggers, so the commands must ask
// it afresh at each trigger rather than remember its state.
TEST(AppCommands, ReadinessRules)
{
    FakeTarget target;
    AppCommands commands(target);
    // While the target isn't ready, these five leave no trace at all: no action, no log line and
    // no notification.
    for (const char *name : {"play-stop", "refresh", "layers", "mixer", "timer"})
        commands.triggerAction(QString::fromLatin1(name), AppCommands::Origin::window);
    EXPECT_TRUE(target.calls.isEmpty()) << target.calls.join(QStringLiteral(", ")).toStdString();

    target.ready = true;
    // A crossfade counts as playing, so play/stop pauses, and the notification is posted after the
    // action.
    target.state = audio::MusicPlayerState::crossfading;
    commands.trigger(AppCommands::Command::playStop);
    EXPECT_EQ(target.calls, (QStringList{QStringLiteral("pauseAll(1)"), QStringLiteral("post ") + NotificationName::stopPlayPlayerHotkey}));

    target.calls.clear();
    target.state = audio::MusicPlayerState::paused;
    // From the tray the same command also prints a line, between the action and the notification.
    commands.trigger(AppCommands::Command::playStop, AppCommands::Origin::tray);
    EXPECT_EQ(target.calls, (QStringList{QStringLiteral("playAll"), QStringLiteral("print \"Play/Stop button tapped\""),
                                         QStringLiteral("post ") + NotificationName::stopPlayPlayerHotkey}));

    target.calls.clear();
    // A refresh during a crossfade is dropped before it is even logged.
    target.crossfading = true;
    commands.trigger(AppCommands::Command::refresh);
    EXPECT_TRUE(target.calls.isEmpty());
    target.crossfading = false;
    // The calls aren't cleared between the two refreshes, so the list below holds both: paused
    // gives log and playAll; playing gives log, the tracked event and refreshAfterFailure.
    commands.trigger(AppCommands::Command::refresh); // paused: play
    target.state = audio::MusicPlayerState::playing;
    commands.trigger(AppCommands::Command::refresh);
    EXPECT_EQ(target.calls, (QStringList{QStringLiteral("log"), QStringLiteral("playAll"), QStringLiteral("log"),
                                         QStringLiteral("track refresh"), QStringLiteral("refreshAfterFailure")}));

    target.calls.clear();
    // The mixer command does nothing but post its notification; showing or hiding the mixer is
    // left to whoever listens.
    commands.trigger(AppCommands::Command::mixer);
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("post ") + NotificationName::openCloseMixerShortcut});
}

// The target keeps its default of not being ready, and the volume changes all the same.
TEST(AppCommands, VolumeKeysClampAndNeedNoReadiness)
{
    struct Case {
        float from;
        AppCommands::Command command;
        float to;
    };
    // A step is 0.1, cut to the range 0 to 1: 0.95 up would be 1.05 and stops at 1, 0.05 down
    // would be -0.05 and stops at 0, 0.5 up is 0.6.
    const QList<Case> cases = {{0.95f, AppCommands::Command::volumeUp, 1.0f}, {1.0f, AppCommands::Command::volumeUp, 1.0f},
                               {0.05f, AppCommands::Command::volumeDown, 0.0f}, {0.0f, AppCommands::Command::volumeDown, 0.0f},
                               {0.5f, AppCommands::Command::volumeUp, 0.6f}};
    for (const auto &c : cases) {
        FakeTarget target;
        AppCommands commands(target);
        target.volume = c.from;
        commands.trigger(c.command);
        // Compared with a tolerance, as steps of 0.1 aren't exact in a float.
        EXPECT_NEAR(target.volume, c.to, 1e-6) << c.from;
    }
}

// The tray's list is the reference: its order, the window's part of it, the launcher's items and
// the desktop entry are held against it, so a command added in one place alone fails here.
TEST(AppCommands, TrayAndLauncherComeFromOneModel)
{
    const auto tray = AppCommands::trayCommands();
    // Stops on a wrong size, because the checks below index both lists by position.
    ASSERT_EQ(tray.size(), 10);
    const QStringList keys = {QStringLiteral("menubar:play_stop"), QStringLiteral("menubar:refresh"),
                              QStringLiteral("menubar:soundscape_volume_up"), QStringLiteral("menubar:soundscape_volume_down"),
                              QStringLiteral("keyboardshortcuts:layers"), QStringLiteral("keyboardshortcuts:mixer"),
                              QStringLiteral("keyboardshortcuts:timer"), QStringLiteral("menubar:reopen"),
                              QStringLiteral("side_menu:help_and_support:help_center"), QStringLiteral("menubar:quit")};
    for (int i = 0; i < tray.size(); ++i)
        EXPECT_EQ(tray[i].titleKey, keys[i]);
    // The first seven, up to the timer; reopen, help center and quit are left out. The split goes
    // by position, so a new command must be placed with that in mind.
    EXPECT_EQ(AppCommands::windowCommands(), tray.mid(0, 7));
    EXPECT_TRUE(tray[8].shortcut.isEmpty());

    // The launcher's list may have empty entries between the commands; those aren't counted.
    int launcherItems = 0;
    for (const auto &item : AppCommands::launcherCommands())
        launcherItems += item ? 1 : 0;
    EXPECT_EQ(launcherItems, 10);

    // The desktop entry's actions are exactly the model's names.
    QFile entry(QStringLiteral(SONVALE_SOURCE_DIR "/resources/desktop/io.sonvale.Sonvale.desktop.in"));
    // Reads the template in the source tree, so the check needs no installed application.
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // ... and each is titled with the English text of the menu item's key.
    Localization strings(QStringLiteral(SONVALE_SOURCE_DIR "/resources/strings"));
    strings.setLanguage(QStringLiteral("en"));
    for (const auto &d : tray) {
        // Name= has to follow the group's header directly, and the newline after the title makes
        // it match to the end of the line, so a longer title that merely starts the same fails.
        const QString section = QStringLiteral("[Desktop Action ") + d.actionName + QStringLiteral("]\nName=");
        EXPECT_TRUE(text.contains(section + strings.localized(d.titleKey) + QLatin1Char('\n'))) << d.actionName.toStdString();
    }

    FakeTarget target;
    AppCommands commands(target);
    // An unknown name is refused with false and reaches nothing: the list at the end holds the
    // quit alone. Quit, for its part, works on a target that isn't ready.
    EXPECT_FALSE(commands.triggerAction(QStringLiteral("rm -rf")));
    EXPECT_TRUE(commands.triggerAction(QStringLiteral("quit")));
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("quitNow")});
}

namespace {
// Serves both sequences, writing one word for each step, so that the order can be compared as a
// single line of text.
struct Recorder final : LaunchSteps, TerminationSteps {
    QStringList steps;
    void applyTaskbarPresence() override { steps << QStringLiteral("taskbar"); }
    void configureCrashLog() override { steps << QStringLiteral("crashLog"); }
    void initializeAnalytics() override { steps << QStringLiteral("analytics"); }
    void setCrashOnExceptions() override { steps << QStringLiteral("crashOnExceptions"); }
    void trackAppOpened() override { steps << QStringLiteral("app_opened"); }
    void startErrorEvents() override { steps << QStringLiteral("errorEvents"); }
    void setUpNotifications() override { steps << QStringLiteral("notifications"); }
    void endPulseSession() override { steps << QStringLiteral("endSession"); }
    void resetPulse() override { steps << QStringLiteral("reset"); }
    void trackAppQuit() override { steps << QStringLiteral("app_quit"); }
    void trackAppClosed() override { steps << QStringLiteral("app_closed"); }
    void flushAnalytics() override { steps << QStringLiteral("flush"); }
};
} // namespace

TEST(LaunchSequence, RunsInOrder)
{
    Recorder recorder;
    runLaunchSequence(recorder);
    // Analytics is set up before app_opened is tracked, and the crash log is configured before
    // analytics starts. The joined text also catches a missing or repeated step.
    EXPECT_EQ(recorder.steps.join(QLatin1Char(' ')),
              QStringLiteral("taskbar crashLog analytics crashOnExceptions app_opened errorEvents notifications"));
    recorder.steps.clear();
    runTermination(recorder);
    // The flush comes last, after both closing events have been tracked, so that they are part of
    // what it sends.
    EXPECT_EQ(recorder.steps.join(QLatin1Char(' ')), QStringLiteral("endSession reset app_quit app_closed flush"));
}

// Three blocks stand for three runs of the program: each opens the same file with new objects, so
// what it finds has been through the file.
TEST(TipManager, LoadsDismissesAndPersists)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("defaults.ini"));
    {
        platform::UserDefaults defaults(file);
        // The stored value is a JSON list. A name that isn't a tip is skipped and the others are
        // kept, so three entries give two tips.
        defaults.setString(settings::user::shownTips.key(), QStringLiteral("[\"layer\",\"nothing\",\"timer\"]"));
        TipManager tips(defaults);
        EXPECT_EQ(tips.shownTips(), (QSet<TipManager::Tip>{TipManager::Tip::layer, TipManager::Tip::timer}));

        tips.show(TipManager::Tip::mixer);
        // Dismissing does two things at different times: the tip is stored as seen within the
        // call, but leaves the active set on a later turn.
        tips.dismiss(TipManager::Tip::mixer);
        EXPECT_TRUE(tips.activeTips().contains(TipManager::Tip::mixer)); // off screen one turn later
        EXPECT_TRUE(defaults.stringList(settings::user::shownTips.key())->contains(QStringLiteral("mixer")));
        drain();
        EXPECT_TRUE(tips.activeTips().isEmpty());

        // show() doesn't look at the seen tips; whether a tip is still due is for its caller to
        // decide.
        tips.show(TipManager::Tip::layer); // already seen: shown anyway
        EXPECT_TRUE(tips.activeTips().contains(TipManager::Tip::layer));
        // Written out before the next block reads the file through a store of its own.
        defaults.sync();
    }
    {
        platform::UserDefaults defaults(file);
        TipManager tips(defaults);
        // Layer and timer from the stored text plus the dismissed mixer. Showing layer again
        // didn't add to them.
        EXPECT_EQ(tips.shownTips().size(), 3);
        tips.reset();
        drain();
        defaults.sync();
    }
    {
        platform::UserDefaults defaults(file);
        // A reset stores an empty list, which is not the same as no value: the latter would read
        // as nullopt.
        EXPECT_EQ(defaults.stringList(settings::user::shownTips.key()), std::optional<QStringList>(QStringList{}));
        // An element that isn't a string spoils the whole list, so even layer is not loaded,
        // unlike the unknown name in the first block, which was merely skipped.
        defaults.setString(settings::user::shownTips.key(), QStringLiteral("[\"layer\",3]"));
        TipManager tips(defaults);
        EXPECT_TRUE(tips.shownTips().isEmpty());
    }
}

TEST(LaunchAtLogin, WritesAnEscapedEntryAndNeverThroughALink)
{
    QTemporaryDir dir;
    const QString autostart = dir.filePath(QStringLiteral("autostart"));
    // The path has the characters that need care in an Exec line: quote, dollar, backtick,
    // backslash and percent, plus a space that makes the quotes necessary. The autostart directory
    // doesn't exist yet either, so enabling has to create it.
    LaunchAtLoginServiceManager manager(autostart, QStringLiteral("/opt/my \"apps\"/$HOME/son`vale`\\x%u"));
    EXPECT_FALSE(manager.isEnabled());
    QString error;
    ASSERT_TRUE(manager.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(manager.entryPath().endsWith(QStringLiteral("/autostart/io.sonvale.AutoLauncher.desktop")));
    QFile file(manager.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    // Two rules apply in turn. Exec quoting puts a backslash before a quote, dollar, backtick or
    // backslash; then the string rule doubles each backslash. So a quote ends up after two
    // backslashes, and a single backslash becomes four. A percent sign is doubled, as it would
    // start a field code.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/my \\\\\"apps\\\\\"/\\\\$HOME/son\\\\`vale\\\\`\\\\\\\\x%%u\"\n")))
        << text.toStdString();
    EXPECT_TRUE(manager.isEnabled());
    // Other users may neither read nor write the entry.
    EXPECT_EQ(QFileInfo(manager.entryPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    ASSERT_TRUE(manager.setEnabled(false));
    EXPECT_FALSE(manager.isEnabled());
    // Disabling twice succeeds, so callers needn't ask isEnabled() first.
    EXPECT_TRUE(manager.setEnabled(false)); // not there: nothing to do

    // A link planted at the entry's name is replaced, its target untouched.
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    // The temporary creates an empty file and closes it at the end of the statement; its size of 0
    // is what the last check relies on.
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, manager.entryPath()));
    ASSERT_TRUE(manager.setEnabled(true));
    // Had the entry been written through the link, the link would still be there and the target
    // would have the entry's text instead of 0 bytes.
    EXPECT_FALSE(QFileInfo(manager.entryPath()).isSymLink());
    EXPECT_EQ(QFileInfo(target).size(), 0);
}

// Online closes the sheet whether or not the application is in front. Offline opens it in the
// background and otherwise leaves it as it is, which is why the first row stays hidden and the
// third stays shown.
TEST(RootViewModel, TheConnectionSheetOpensInTheBackgroundAndClosesWhenOnline)
{
    struct Step {
        bool active;
        bool connected;
        bool showing;
    };
    // Each row is one "connectivity issue" notification after the previous one.
    const QList<Step> steps = {
        {true, false, false},  // offline while active: not shown
        {false, false, true},  // offline in the background: shown
        {true, false, true},   // back in front, still offline: stays
        {true, true, false},   // online again while active: closes
        {false, false, true},  // offline in the background again
        {false, true, false},  // online in the background: closes
    };
    // The services read these two by reference each time the model asks, so they are declared
    // before the model and outlive it.
    bool active = false;
    bool connected = false;
    RootViewModel::Services services;
    services.isConnected = [&] { return connected; };
    services.isApplicationActive = [&] { return active; };
    RootViewModel model(std::move(services), nullptr);
    for (int i = 0; i < steps.size(); ++i) {
        active = steps[i].active;
        connected = steps[i].connected;
        // The notification says just that something changed; the model gets the state from the
        // services, so the flags must be set before it is posted.
        platform::NotificationCenter::defaultCenter().post(NotificationName::connectivityIssue);
        drain();
        EXPECT_EQ(model.isShowingConnectionIssue(), steps[i].showing) << "step " << i;
    }
}

// Home needs a session confirmed as valid; a plain false and both kinds of error lead to welcome.
// Precise location is switched off just where home is reached without the permission: in the
// offline row it is missing too, but the setting stays.
TEST(RootViewModel, RoutesBySession)
{
    struct Case {
        const char *name;
        ServiceResult<bool> valid;
        bool locationAuthorized;
        K expected;
        bool preciseAfter;
    };
    const QList<Case> cases = {
        {"valid, location authorised", true, true, K::home, true},
        {"valid, location denied", true, false, K::home, false},
        {"no ID token", false, true, K::welcome, true},
        {"signed out", ServiceError::signedOut(), true, K::welcome, true},
        {"offline (not confirmed)", ServiceError::offline(), false, K::welcome, true},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        platform::UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
        ConfigurationService configuration(defaults);
        // Switched on beforehand, so that a case that turns it off can be told from one that
        // leaves it alone.
        configuration.setEnablePreciseLocation(true);
        Router router;
        RootViewModel::Services services;
        const ServiceResult<bool> valid = c.valid;
        services.validateSession = [valid]() -> QCoro::Task<ServiceResult<bool>> { co_return valid; };
        const bool authorized = c.locationAuthorized;
        services.locationAuthorized = [authorized] { return authorized; };
        services.configuration = &configuration;
        services.router = &router;
        RootViewModel model(std::move(services), nullptr);
        bool done = false;
        [&]() -> QCoro::Task<> {
            co_await model.checkSession();
            done = true;
        }();
        // Stops if the check doesn't finish, since the routes below mean nothing before that.
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_TRUE(router.paths().isEmpty()) << c.name; // applied on a later turn
        drain();
        EXPECT_EQ(kinds(router), QList<K>{c.expected}) << c.name;
        EXPECT_EQ(configuration.enablePreciseLocation(), c.preciseAfter) << c.name;
    }
}

// A panel's pictures stay cached for a while after the panel went; the release that follows the last
// panel's closing gives them back, so the next showing loads them anew.
TEST(MemoryRelease, GivesBackThePicturesNoItemShows)
{
    // Counts the loads that really reach the provider; a picture served from the cache doesn't.
    // That makes the counter the measure of whether a picture was still cached.
    struct CountingProvider final : QQuickImageProvider {
        CountingProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
        QImage requestImage(const QString &, QSize *size, const QSize &) override
        {
            ++loads;
            QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::darkCyan);
            // The caller may pass no size to fill in.
            if (size)
                *size = image.size();
            return image;
        }
        // A plain int is enough: the picture isn't asynchronous, so it is loaded on this thread.
        int loads = 0;
    };
    QQmlEngine engine;
    auto *provider = new CountingProvider; // the engine owns it
    engine.addImageProvider(QStringLiteral("counted"), provider);
    QQuickWindow window;
    window.resize(100, 100);
    window.show();
    QQmlComponent picture(&engine);
    picture.setData("import QtQuick\nImage { source: \"image://counted/tile\" }", QUrl());
    ASSERT_TRUE(picture.isReady()) << picture.errorString().toStdString();
    // Each call makes a new item and destroys it on return; setParentItem places it in the scene
    // without owning it. So between two calls no item from here holds the picture.
    const auto showOnce = [&] {
        std::unique_ptr<QObject> item(picture.create());
        qobject_cast<QQuickItem *>(item.get())->setParentItem(window.contentItem());
        drain();
    };

    showOnce();
    ASSERT_EQ(provider->loads, 1);
    showOnce(); // cached although no item showed it in between
    EXPECT_EQ(provider->loads, 1);

    MemoryRelease release(&engine);
    release.release();
    drain();
    // The source is the same as before, so a second load means that the release had emptied the
    // cache of it.
    showOnce();
    EXPECT_EQ(provider->loads, 2);

    // A window that hides lets its pictures go on the same turn as the release is asked for, in
    // whatever order: they are given back too.
    std::unique_ptr<QObject> shown(picture.create());
    // This item stays alive, so its picture is in use, taken from the cache that the last showing
    // filled.
    qobject_cast<QQuickItem *>(shown.get())->setParentItem(window.contentItem());
    drain();
    ASSERT_EQ(provider->loads, 2); // the picture still cached from the last showing
    // Asked for while the item still shows the picture. A release carried out on the spot would
    // skip it as in use, and the count would stay at 2; it has to take effect after the item is
    // gone, later in the same turn or after it.
    MemoryRelease::releaseUnused(&engine);
    shown.reset();
    drain();
    showOnce();
    EXPECT_EQ(provider->loads, 3);
}
