// The account screens as the program mounts them, over their services signed in at the stand-in, on
// the manual clock: what the controls show and do, that the keyboard reaches every control, and a
// picture of each screen and state in the build's screenshots folder ("account-*.png").

#include "AccountFixture.h"

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Q_IMPORT_QML_PLUGIN names each plugin class, so a static link keeps it and the engine can find
// the module's types when a screen imports them.
Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AccountPlugin)

using namespace sv;
using namespace sv::test;

namespace {

const QString kScreens = QStringLiteral("qrc:/qt-project.org/imports/Sonvale/Account/");

// Mounts one screen at a time in a real window. show() fills engine, window and screen, and the
// helpers below it read them without a check, so it comes before them in each test. key() and
// type() reach whichever item has the focus, while click() aims at an item by name.
class AccountScreenTest : public AccountTest {
protected:
    void TearDown() override
    {
        // The screen goes first, while the engine its bindings run in and the window it is drawn
        // in still stand. The base class comes last, because it takes away the services that the
        // screen's models are made on.
        delete screen;
        screen = nullptr;
        window.reset();
        engine.reset();
        drainEvents();
        AccountTest::TearDown();
    }

    // The screen in the window as its route shows it (500 x 800, or 500 x 500 when square).
    void show(const QString &file, int height = 800)
    {
        // A second call replaces the engine under whatever screen is still mounted, so the earlier
        // screen has to be deleted before it.
        engine = std::make_unique<QQmlEngine>();
        window = std::make_unique<QQuickWindow>();
        window->resize(500, height);
        window->setColor(Qt::black);
        QQmlComponent component(engine.get(), QUrl(kScreens + file));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        screen = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(screen, nullptr);
        // The parent item only places the screen in the window; it does not own it. The object
        // from create() belongs to the caller, which is why TearDown() deletes it.
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(500, height));
        window->show();
        window->requestActivate();
        screen->forceActiveFocus();
        drainEvents();
    }

    // The item of that name in the screen's visual tree (a repeater's rows have no object parent).
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        // Depth first, parent before children: the first match wins. For a name that several rows
        // share, such as "switch", the search has to start at the row that is meant.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *find(const char *name) const
    {
        // findChild() follows object parents and misses repeater rows, so a null result is tried
        // again through the visual tree. Null comes back only when both searches fail.
        QQuickItem *item = screen->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item ? item : findIn(screen, QString::fromLatin1(name));
    }
    bool shows(const char *name) const
    {
        // isVisible() already takes hidden ancestors into account, while opacity() is the item's
        // own, so the name given should be that of the item that fades.
        QQuickItem *item = find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    void click(const char *name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name;
        // The click goes to a point of the window, not to the item: whatever lies on top at the
        // item's centre receives it, and the item has to be scrolled into view.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        drainEvents();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
        drainEvents();
    }
    void type(const QString &text)
    {
        // Each character is sent as text with key code 0, so case and symbols do not depend on a
        // key mapping.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window.get(), &press);
            QCoreApplication::sendEvent(window.get(), &release);
        }
        drainEvents();
    }
    // The object name of the item holding the keyboard focus, or of its nearest named ancestor.
    QString focused() const
    {
        // The focus may sit on an unnamed inner part of a control. Empty when nothing has the
        // focus or no ancestor is named.
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (!item->objectName().isEmpty())
                return item->objectName();
        return {};
    }

    // Saves the picture once it stands still (animations run on real time).
    void shot(const QString &name)
    {
        const QImage picture = stillPicture([this] { return window->grabWindow(); });
        ASSERT_TRUE(saveScreenshot(picture, QStringLiteral("account-") + name));
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *screen = nullptr;
};

TEST_F(AccountScreenTest, TheAccountScreenShowsTheListenerAndItsSwitchesAct)
{
    config.setUserSignedAt(QStringLiteral("2024-03-05T10:00:00.000000"));
    config.setUserEmail(QStringLiteral("Ada@Example.org"));
    show(QStringLiteral("AccountScreen.qml"));
    EXPECT_EQ(find("email")->property("text").toString(), QStringLiteral("ada@example.org"));
    // The year has to be there and the raw "T10" of the stored timestamp must not, so the date is
    // formatted rather than copied.
    EXPECT_TRUE(find("memberSince")->property("text").toString().contains(QStringLiteral("2024")));
    EXPECT_FALSE(find("memberSince")->property("text").toString().contains(QStringLiteral("T10")));
    EXPECT_TRUE(find("versionText")->property("text").toString().startsWith(QStringLiteral("Version ")));
    EXPECT_EQ(analytics->tracked().size(), 1); // "side_menu_opened"
    shot(QStringLiteral("main"));

    // The unit switch, flipped by a click: stored, reported, and the icon follows.
    QQuickItem *metric = find("metricRow");
    EXPECT_EQ(metric->property("symbol").toString(), QStringLiteral("f.circle.fill"));
    // The search starts at the row because the other rows' switches carry the same object name.
    QQuickItem *toggle = metric->findChild<QQuickItem *>(QStringLiteral("switch"));
    const QPointF centre = toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    drainEvents();
    EXPECT_TRUE(config.usesMetricSystem());
    EXPECT_TRUE(toggle->property("checked").toBool());
    EXPECT_EQ(metric->property("symbol").toString(), QStringLiteral("c.circle.fill"));
    EXPECT_EQ(events().count(QStringLiteral("temp_units")), 1);

    // A refused autostart change: the notice, and the switch back where it was.
    const QString autostart = QFileInfo(LaunchAtLoginServiceManager::shared().entryPath()).absolutePath();
    // A plain file in place of the autostart folder makes writing the entry fail whatever rights
    // the test runs with; taking rights away would not stop a privileged user.
    QDir(autostart).removeRecursively();
    writeFile(autostart, "a file where the folder belongs");
    QQuickItem *launch = find("launchAtLoginRow")->findChild<QQuickItem *>(QStringLiteral("switch"));
    launch->setProperty("checked", true);
    QMetaObject::invokeMethod(launch, "toggled");
    drainEvents();
    EXPECT_FALSE(launch->property("checked").toBool());
    EXPECT_TRUE(shows("errorAlert"));
    shot(QStringLiteral("error"));
    key(Qt::Key_Return);
    EXPECT_FALSE(shows("errorAlert"));

    click("languageRow");
    EXPECT_TRUE(shows("languageAlert"));
    QQuickItem *openSettings = findIn(find("languageAlert"), QStringLiteral("alertButton"));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      openSettings->mapToScene(QPointF(openSettings->width() / 2, openSettings->height() / 2)).toPoint());
    drainEvents();
    EXPECT_FALSE(shows("languageAlert"));
    EXPECT_EQ(desktop.languageSettings, 1);
}

// The language notice by keys. The row shows the language the texts are in. The notice's button says
// that it opens the desktop's settings, and does; Escape only closes the notice, stays on the screen
// and gives the keyboard back to the row; Tab stays in the notice. Where the desktop has no settings
// program the button only closes the notice, without an error.
TEST_F(AccountScreenTest, TheLanguageNoticeSaysWhatItsButtonDoesAndEscapeOnlyCloses)
{
    startAt({K::home, K::account});
    show(QStringLiteral("AccountScreen.qml"));
    QQuickItem *language = find("languageValue");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->property("text").toString(), QStringLiteral("English"));
    QQuickItem *alert = find("languageAlert");
    auto inAlert = [&](const char *name) {
        QQuickItem *item = findIn(alert, QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    };
    // Reaches the row by Tab from wherever the focus is, with no press if it is there already.
    // Twenty presses are the limit, so a row out of the Tab order ends in a failed assertion and
    // not in an endless loop. The notice has to hand the focus to its button as it opens.
    auto openWithKeys = [&](int openKey) {
        for (int i = 0; i < 20 && focused() != QStringLiteral("languageRow"); ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(focused(), QStringLiteral("languageRow"));
        key(openKey);
        ASSERT_TRUE(shows("languageAlert"));
        EXPECT_EQ(focused(), QStringLiteral("alertButton"));
    };

    openWithKeys(Qt::Key_Return);
    EXPECT_EQ(inAlert("alertButton"), QStringLiteral("Open Settings"));
    // This check alone would also pass on an empty message; the next one proves that there is a
    // text.
    EXPECT_FALSE(inAlert("alertMessage").contains(QStringLiteral("restart")));
    EXPECT_TRUE(inAlert("alertMessage").contains(QStringLiteral("desktop's settings")));
    shot(QStringLiteral("language"));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("alertButton")) << "Tab stays in the notice";
    key(Qt::Key_Escape);
    EXPECT_FALSE(shows("languageAlert"));
    EXPECT_EQ(desktop.languageSettings, 0) << "Escape opened the settings";
    EXPECT_FALSE(config.isChangedLanguage());
    EXPECT_EQ(stack(), QStringLiteral("home > account"));
    EXPECT_EQ(focused(), QStringLiteral("languageRow"));

    openWithKeys(Qt::Key_Space);
    key(Qt::Key_Return);
    EXPECT_FALSE(shows("languageAlert"));
    EXPECT_EQ(desktop.languageSettings, 1);
    EXPECT_TRUE(config.isChangedLanguage());
    EXPECT_FALSE(shows("errorAlert"));

    // The desktop's answer changes while the screen stays mounted, so the button's text has to be
    // worked out again for this opening: "OK" where it was "Open Settings". The count stays at 1
    // from the round before.
    desktop.languageSettingsFound = false;
    openWithKeys(Qt::Key_Space);
    EXPECT_EQ(inAlert("alertButton"), QStringLiteral("OK"));
    shot(QStringLiteral("language-no-settings"));
    key(Qt::Key_Return);
    EXPECT_FALSE(shows("languageAlert"));
    EXPECT_EQ(desktop.languageSettings, 1);
    EXPECT_FALSE(shows("errorAlert")) << "no error where the desktop has no settings program";
}

TEST_F(AccountScreenTest, TheKeyboardReachesEveryControlInOrder)
{
    show(QStringLiteral("AccountScreen.qml"));
    QStringList reached;
    // Twelve stops are expected and fourteen presses made; mid() compares the first twelve, and
    // the two further ones may land anywhere. The six switches report the same name, so their
    // order among themselves is not told apart.
    for (int i = 0; i < 14; ++i) {
        key(Qt::Key_Tab);
        reached << focused();
    }
    const QStringList expected{
        QStringLiteral("accountSettingsRow"), QStringLiteral("switch"), QStringLiteral("switch"),
        QStringLiteral("switch"), QStringLiteral("switch"), QStringLiteral("switch"), QStringLiteral("switch"),
        QStringLiteral("notificationsRow"), QStringLiteral("languageRow"), QStringLiteral("helpRow"),
        QStringLiteral("onboardingRow"), QStringLiteral("logoutRow")};
    EXPECT_EQ(reached.mid(0, expected.size()), expected);
    // The last rows scrolled into view.
    EXPECT_GT(qobject_cast<QQuickItem *>(screen->property("flickable").value<QObject *>())->property("contentY").toDouble(), 0);
    shot(QStringLiteral("scrolled"));

    // Space on the help row leads on.
    startAt({K::home, K::account});
    while (focused() != QStringLiteral("helpRow"))
        key(Qt::Key_Backtab);
    key(Qt::Key_Space);
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountHelpAndSupport"));
}

TEST_F(AccountScreenTest, SquareAndSigningOut)
{
    storage.setIsSquareWindow(true);
    show(QStringLiteral("AccountScreen.qml"), 500);
    shot(QStringLiteral("square"));

    // The row lies below the square window's fold: the keyboard brings it into view. The identity
    // service takes its time over the sign-out, so the row shows its spinner meanwhile.
    startAt({K::home, K::account});
    // The delay of 3000 ms leaves room to check the loading state and take its picture; the final
    // wait of 10000 ms covers it, and the sign-out then still succeeds.
    Standin::Answer slow;
    slow.passThrough = true;
    slow.delayMs = 3000;
    standin->script(QStringLiteral("POST"), QStringLiteral("/identity/"), slow);
    find("logoutRow")->forceActiveFocus();
    drainEvents();
    key(Qt::Key_Space);
    auto *model = screen->property("vm").value<AccountViewModel *>();
    ASSERT_TRUE(model->isLoading());
    EXPECT_FALSE(find("logoutRow")->isEnabled());
    EXPECT_TRUE(shows("logoutSpinner"));
    shot(QStringLiteral("signing-out"));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return stack() == QStringLiteral("welcome"); }, 10000));
}

TEST_F(AccountScreenTest, TheSettingsListAndTheSuccessScreen)
{
    startAt({K::home, K::account, K::accountSettings});
    show(QStringLiteral("AccountSettingsScreen.qml"));
    shot(QStringLiteral("settings"));
    // Only the route stack changes here; nothing swaps the mounted screen. So Escape still reaches
    // the settings list, and it takes the top route off.
    click("deleteAccountRow");
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountDelete"));
    key(Qt::Key_Escape);
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings"));

    delete screen;
    // Null until show() sets it again: if show() stopped early, TearDown() would otherwise delete
    // the old screen twice.
    screen = nullptr;
    startAt({K::home, K::account, K::accountSettings, K::accountResetPassword, K::accountResetPasswordSuccess});
    show(QStringLiteral("AccountResetPasswordSuccessScreen.qml"));
    shot(QStringLiteral("password-changed"));
    key(Qt::Key_Return);
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings"));
}

TEST_F(AccountScreenTest, HelpAndSupportMarksTheResetForThreeSeconds)
{
    show(QStringLiteral("AccountHelpAndSupportScreen.qml"));
    EXPECT_EQ(findIn(find("link_help_center"), QStringLiteral("rowTitle"))->property("text").toString(),
              localized(QStringLiteral("side_menu:help_and_support:help_center")).toLower());
    shot(QStringLiteral("help"));
    click("link_terms_of_service");
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(events(), QStringList{QStringLiteral("terms_of_service")});

    click("resetCacheRow");
    EXPECT_TRUE(screen->property("vm").value<AccountHelpAndSupportViewModel *>()->isFinishedResetCache());
    // Two clocks are at work. The model's mark changes at once, while the checkmark gets up to
    // 2000 ms of real time to appear; the three seconds of the mark run on the manual clock and
    // pass only by advance().
    EXPECT_TRUE(waitUntil([&] { return find("resetCacheCheckmark")->isVisible(); }, 2000));
    shot(QStringLiteral("help-reset"));
    clock.clock.advance(3000);
    EXPECT_TRUE(waitUntil([&] { return !find("resetCacheCheckmark")->isVisible(); }, 2000));
}

TEST_F(AccountScreenTest, DeletingTakesTheWordAndShowsAFailure)
{
    startAt({K::home, K::account, K::accountSettings, K::accountDelete});
    show(QStringLiteral("AccountDeleteScreen.qml"));
    QQuickItem *button = find("deleteButton");
    EXPECT_FALSE(button->isEnabled());
    shot(QStringLiteral("delete"));
    type(QStringLiteral("DELETE"));
    EXPECT_TRUE(button->isEnabled());
    shot(QStringLiteral("delete-confirmed"));

    // The answer is held back for 300 ms so that the running state, with its locked input, can be
    // seen.
    Standin::Answer refused;
    refused.status = 500;
    refused.delayMs = 300;
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/delete"), refused);
    key(Qt::Key_Return);
    auto *model = screen->property("vm").value<AccountDeleteViewModel *>();
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(find("confirmInput")->isEnabled());
    shot(QStringLiteral("delete-running"));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !model->isLoading(); }, 10000));
    EXPECT_TRUE(shows("errorRow"));
    EXPECT_TRUE(button->isEnabled());
    shot(QStringLiteral("delete-failed"));
}

TEST_F(AccountScreenTest, ThePasswordFormShowsItsRulesAndTheSaveFailure)
{
    startAt({K::home, K::account, K::accountSettings, K::accountResetPassword});
    show(QStringLiteral("AccountResetPasswordScreen.qml"));
    QQuickItem *save = find("saveButton");
    EXPECT_FALSE(save->isEnabled());
    shot(QStringLiteral("password"));

    // Tab goes from each field to its eye button, then to the next field.
    type(QStringLiteral("short"));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("eyeButton"));
    key(Qt::Key_Tab);
    // The first text went to the old password, which has the focus on opening. Two Tabs per field
    // pass its eye button, so this goes to the new password and the next to the repeat, which
    // differs in its last character.
    type(QStringLiteral("Fresh2Passw0rd"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    type(QStringLiteral("Fresh2Passw0rX"));
    EXPECT_FALSE(save->isEnabled());
    shot(QStringLiteral("password-rules"));

    find("oldInput")->setProperty("text", QString());
    find("oldInput")->forceActiveFocus();
    type(QStringLiteral("Wrong1pass"));
    find("repeatInput")->forceActiveFocus();
    // Backspace takes the wrong X off and the "d" completes Fresh2Passw0rd, so the two new
    // passwords match and saving becomes possible.
    key(Qt::Key_Backspace);
    type(QStringLiteral("d"));
    EXPECT_TRUE(save->isEnabled());
    key(Qt::Key_Return);
    auto *model = screen->property("vm").value<AccountResetPasswordViewModel *>();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !model->isLoading(); }, 15000));
    EXPECT_TRUE(shows("errorRow"));
    shot(QStringLiteral("password-failed"));
}

} // namespace
