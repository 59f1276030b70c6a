// The account screens' view models against the stand-in backend and identity service, with the
// playback coordinator on an offline engine and the manual clock, a listener signed in, and a desktop
// that records what it is asked to open.

#include "AccountFixture.h"
#include "platform/SettingKeys.h"
#include "signin/AuthForm.h"

using namespace sv;
using namespace sv::test;

namespace {

// --- Account screen

TEST_F(AccountTest, LogoutSignsOutAndLeavesTheWelcomeScreenAlone)
{
    startAt({K::home, K::account});
    config.setUsesMetricSystem(true);
    // Models take no arguments: they find the services that SetUp() installed, so they are made
    // inside the test body and gone before TearDown().
    AccountViewModel vm;
    // Returns at once with isLoading() true; the sign-out itself runs while the wait below drains
    // events. The single "logout" event at the end shows that the second call was ignored.
    vm.logout();
    EXPECT_TRUE(vm.isLoading());
    vm.logout(); // the row is disabled meanwhile: a second press starts nothing
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 10000));
    drainEvents();

    EXPECT_EQ(stack(), QStringLiteral("welcome"));
    EXPECT_FALSE(config.isUserSignedIn());
    EXPECT_FALSE(store->holdsSession());
    EXPECT_FALSE(config.usesMetricSystem());
    EXPECT_EQ(events().count(QStringLiteral("logout")), 1);
}

TEST_F(AccountTest, TheUnitFollowsTheListenersFlipNotTheStoredValue)
{
    // Layer 101 gets a player at volume 0.25, so the update has a live volume to read; that value
    // goes both into the request and into the stored layer volume.
    runTask(music->addLayerPlayer(101));
    music->layerPlayer().setVolume(101, 0.25f);
    drainEvents();
    AccountViewModel vm;

    vm.setUsesMetricSystem(true);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return updates().size() == 1; }, 10000));
    EXPECT_TRUE(config.usesMetricSystem());
    const QJsonObject update = updates().first().json().value(QStringLiteral("user_update")).toObject();
    EXPECT_EQ(update.value(QStringLiteral("user_layer_sonvale")).toInteger(), 101);
    EXPECT_EQ(update.value(QStringLiteral("temp_unit")).toString(), QStringLiteral("c"));
    EXPECT_FLOAT_EQ(float(update.value(QStringLiteral("last_layer_vol")).toDouble()), 0.25f);
    EXPECT_FLOAT_EQ(config.layerVolume(), 0.25f);
    ASSERT_EQ(analytics->tracked().size(), 1);
    EXPECT_EQ(analytics->tracked().first().text, QStringLiteral("temp_units"));
    EXPECT_EQ(analytics->tracked().first().properties->value(QStringLiteral("value")).toString(), QStringLiteral("c"));

    // A reset of the settings (a sign-out elsewhere) changes the stored unit: nothing is reported or sent.
    config.reset();
    // The reset takes the unit from true back to false. Were the report tied to the stored value,
    // this drain would bring a second event and a second request; both counts stay at 1.
    drainEvents();
    EXPECT_EQ(analytics->tracked().size(), 1);
    EXPECT_EQ(updates().size(), 1);
}

TEST_F(AccountTest, TheSettingsUpdateSendsTheFirstLayerOrNothing)
{
    AccountViewModel vm;
    // No selected layer: nothing stored, nothing sent.
    layers->removeLayerTrack(101);
    // A marker value: still 0.7 afterwards, it shows that the update ended before it touched the
    // stored volumes.
    config.setTrackVolume(0.7f);
    runTask(vm.updateUserSettings());
    EXPECT_TRUE(updates().isEmpty());
    EXPECT_FLOAT_EQ(config.trackVolume(), 0.7f);

    // Two layers without players: the first one's id, with the stored layer volume (not silence).
    layers->selectSingleLayer(207, QString());
    // The order of selection decides: 207 comes first and is sent, 208 is not. Neither has a
    // player to give a volume, so the stored 0.9 is sent.
    layers->appendSelectedLayer(208, QString());
    config.setLayerVolume(0.9f);
    runTask(vm.updateUserSettings());
    ASSERT_EQ(updates().size(), 1);
    const QJsonObject update = updates().first().json().value(QStringLiteral("user_update")).toObject();
    EXPECT_EQ(update.value(QStringLiteral("user_layer_sonvale")).toInteger(), 207);
    // 0.9f widened to double is about 0.89999998, so equality with 0.9 would fail; the difference
    // of some 2.4e-8 is well inside 1e-6.
    EXPECT_NEAR(update.value(QStringLiteral("last_layer_vol")).toDouble(), 0.9, 1e-6);
    EXPECT_FLOAT_EQ(config.layerVolume(), 0.9f);
}

TEST_F(AccountTest, LaunchAtLoginWritesAndRemovesTheEntryAndReportsARefusal)
{
    AccountViewModel vm;
    const QString entry = LaunchAtLoginServiceManager::shared().entryPath();
    vm.appeared();
    EXPECT_FALSE(vm.enableLaunchAtLogin());

    vm.setLaunchAtLogin(true);
    EXPECT_TRUE(QFileInfo(entry).isFile());
    EXPECT_TRUE(vm.enableLaunchAtLogin());
    vm.setLaunchAtLogin(false);
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("side_menu_opened"), QStringLiteral("launch_on_startup_enabled"),
                                     QStringLiteral("launch_on_startup_disabled")}));

    // The entry's folder cannot be made: the notice shows the reason, the switch and the events stay.
    const QString folder = QFileInfo(entry).absolutePath();
    // With a file where the folder was, the entry cannot be written. The model then keeps the old
    // switch state, sets the message and reports nothing, so the count stays at 3.
    QDir(folder).removeRecursively();
    writeFile(folder, "a file where the folder belongs");
    vm.setLaunchAtLogin(true);
    EXPECT_FALSE(vm.errorMessage().isEmpty());
    EXPECT_FALSE(vm.enableLaunchAtLogin());
    EXPECT_EQ(events().size(), 3);
    vm.dismissError();
    EXPECT_TRUE(vm.errorMessage().isEmpty());

    // Shown again, the switch reads the entry as it is now.
    QFile::remove(folder);
    // The entry is written past the model, straight through the manager, which has to make the
    // folder anew. The model picks it up at the next appeared().
    ASSERT_TRUE(LaunchAtLoginServiceManager::shared().setEnabled(true));
    vm.disappeared();
    vm.appeared();
    EXPECT_TRUE(vm.enableLaunchAtLogin());
    EXPECT_EQ(events().count(QStringLiteral("side_menu_opened")), 2);
    EXPECT_EQ(events().count(QStringLiteral("side_menu_closed")), 1);
}

TEST_F(AccountTest, TheWindowSwitchesReachTheirSettingsAndTheDesktop)
{
    AccountViewModel vm;
    EXPECT_FALSE(vm.hideFromMenuBar()); // the tray item shows by default

    vm.setHideFromTheDock(true);
    vm.setHideFromTheDock(false);
    EXPECT_EQ(desktop.taskbar, (QList<bool>{true, false}));
    EXPECT_FALSE(config.hideFromTheDock());

    // The storage keeps "show" and the model answers "hide", so one toggle moves them in opposite
    // directions: show from true to false, hide from false to true.
    vm.toggleMenuBarExtra();
    EXPECT_FALSE(storage.showMenuBarExtra());
    EXPECT_TRUE(vm.hideFromMenuBar());
    vm.setSquareWindow(true);
    EXPECT_TRUE(storage.isSquareWindow());
    // Read straight from the settings store by key, to prove that the value was written there and
    // is not just held in the storage object.
    EXPECT_TRUE(defaults.boolValue(settings::user::isSquareWindow.key()));

    vm.setEnableWeatherSync(true);
    EXPECT_TRUE(config.enableWeatherSync());
}

TEST_F(AccountTest, RowsLeadOnWithTheirEvents)
{
    startAt({K::home, K::account});
    AccountViewModel vm;
    vm.showAccountSettings();
    vm.showHelpAndSupport();
    drainEvents();
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountHelpAndSupport"));

    vm.openNotificationsCenter();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first(), platform::BuildSettings::shared().url(QStringLiteral("web/siteUrl")));

    vm.showLanguage();
    EXPECT_TRUE(vm.showingLanguage());
    // Does three things: closes the notice, asks the desktop to open its settings and marks the
    // language as changed. An error message follows when the desktop answers false, as it does
    // once the flag is turned below.
    vm.openLanguageSettings();
    EXPECT_FALSE(vm.showingLanguage());
    EXPECT_EQ(desktop.languageSettings, 1);
    EXPECT_TRUE(config.isChangedLanguage());
    EXPECT_TRUE(vm.errorMessage().isEmpty());
    desktop.languageSettingsStart = false; // a settings program that does not start: a notice says where to go
    vm.openLanguageSettings();
    EXPECT_FALSE(vm.errorMessage().isEmpty());

    EXPECT_EQ(events(), (QStringList{QStringLiteral("contact_support"), QStringLiteral("change_language_clicked")}));
}

TEST(AccountVersion, MissingPartsReadUnknown)
{
    EXPECT_EQ(AccountViewModel::versionText(QStringLiteral("1.4"), QStringLiteral("77")),
              QStringLiteral("Version 1.4 (build 77)"));
    EXPECT_EQ(AccountViewModel::versionText(std::nullopt, QStringLiteral("77")), QStringLiteral("Version Unknown (build 77)"));
    EXPECT_EQ(AccountViewModel::versionText(QStringLiteral("1.4"), std::nullopt),
              QStringLiteral("Version 1.4 (build Unknown)"));
}

// --- Settings list and the password-changed screen

TEST_F(AccountTest, TheSettingsListPushesAndTheSuccessScreenReturnsToIt)
{
    startAt({K::home, K::account, K::accountSettings});
    AccountSettingsViewModel vm;
    vm.showChangePassword();
    drainEvents();
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountResetPassword"));
    // The test pushes the success route itself, in place of the password form. backToSettings()
    // then drops both routes above the settings list in one step.
    router.push(Route::make(K::accountResetPasswordSuccess));
    drainEvents();
    vm.backToSettings();
    drainEvents();
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings"));
    vm.showDeleteAccount();
    drainEvents();
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountDelete"));

    // The stack holds no accountSettings, so there is no place to return to; popping until it is
    // found would empty the stack instead.
    startAt({K::welcome, K::accountResetPasswordSuccess});
    vm.backToSettings(); // no settings list on the stack: nothing happens
    drainEvents();
    EXPECT_EQ(stack(), QStringLiteral("welcome > accountResetPasswordSuccess"));
}

// --- Help and support

TEST_F(AccountTest, EachLinkSendsItsEventAndOpensItsAddress)
{
    using Link = AccountHelpAndSupportViewModel::Link;
    // One row per link: the event it reports and the setting its address comes from. Two pairs
    // share an address, the bug report with the idea and the help center with contact support, so
    // the event is what tells them apart.
    const struct {
        Link link;
        const char *event;
        const char *setting;
    } rows[] = {
        {Link::WriteAReview, "write_a_review", "web/reviewUrl"},   {Link::ReportABug, "report_a_bug", "web/feedbackUrl"},
        {Link::SuggestAnIdea, "suggest_an_idea", "web/feedbackUrl"}, {Link::HelpCenter, "help_center", "web/helpUrl"},
        {Link::FollowUs, "follow_us", "web/socialUrl"},            {Link::ContactSupport, "contact_support", "web/helpUrl"},
        {Link::TermsOfService, "terms_of_service", "web/termsUrl"}, {Link::PrivacyPolicy, "privacy_policy", "web/privacyUrl"},
    };
    AccountHelpAndSupportViewModel vm;
    for (const auto &row : rows) {
        analytics->clear();
        desktop.opened.clear();
        vm.open(row.link);
        EXPECT_EQ(events(), QStringList{QLatin1String(row.event)}) << row.event;
        ASSERT_EQ(desktop.opened.size(), 1) << row.event;
        const QUrl url = desktop.opened.first();
        EXPECT_EQ(url, platform::BuildSettings::shared().url(QLatin1String(row.setting))) << row.event;
        // Checked separately because the recording desktop notes an address before it judges it: a
        // refused one would be in the list too.
        EXPECT_TRUE(AccountDesktop::isOpenable(url)) << row.event;
    }
    EXPECT_TRUE(vm.address(Link::TermsOfService).path().endsWith(QStringLiteral("/terms.html")));
    EXPECT_TRUE(vm.address(Link::PrivacyPolicy).path().endsWith(QStringLiteral("/privacy.html")));
}

TEST(AccountDesktopAddresses, OnlyHttpsOrLoopbackLeavesForTheBrowser)
{
    // Plain http passes here for the loopback address alone, which lets a local server be used;
    // the other host needs https. The other schemes fail, and so does a relative address, which
    // has no scheme.
    EXPECT_TRUE(AccountDesktop::isOpenable(QUrl(QStringLiteral("https://example.org/terms.html"))));
    EXPECT_TRUE(AccountDesktop::isOpenable(QUrl(QStringLiteral("http://127.0.0.1:8787/help"))));
    EXPECT_FALSE(AccountDesktop::isOpenable(QUrl(QStringLiteral("http://example.org/help"))));
    EXPECT_FALSE(AccountDesktop::isOpenable(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(AccountDesktop::isOpenable(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(AccountDesktop::isOpenable(QUrl(QStringLiteral("/relative"))));
}

TEST_F(AccountTest, TheCacheResetKeepsTheFirstLayersImageAndTheMarkFollowsTheFirstTap)
{
    const QString cache = backend->cacheDirectory();
    QDir().mkpath(cache);
    for (const char *name : {"12_1200.jpg", "40_1200.jpg", "Layer12.mp3", "3f2a7c1e-track.mp3"})
        writeFile(cache + QLatin1Char('/') + QLatin1String(name), "x");
    // 12 is selected first and 40 second. Only the first layer's image is kept: 12_1200.jpg stays,
    // while 40_1200.jpg goes although its layer is selected, as does the track file.
    layers->selectSingleLayer(12, QString());
    layers->appendSelectedLayer(40, QString());
    AccountHelpAndSupportViewModel vm;

    vm.resetCacheTapped();
    EXPECT_TRUE(vm.isFinishedResetCache());
    EXPECT_EQ(layers->cachedLayersIDs(), QSet<qint64>{12});
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/12_1200.jpg")));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/40_1200.jpg")));
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/3f2a7c1e-track.mp3")));
    EXPECT_EQ(events(), QStringList{QStringLiteral("reset_cache")});

    // A second tap two seconds later resets again; the first tap's clearing still ends the mark.
    clock.clock.advance(2000);
    vm.resetCacheTapped();
    EXPECT_EQ(events().size(), 2);
    // Counted from the first tap, whose clearing is due at 3000 ms: 2000 + 999 is 2999 and the
    // mark still shows, one more millisecond ends it. The second tap at 2000 does not move the end
    // to 5000.
    clock.clock.advance(999);
    EXPECT_TRUE(vm.isFinishedResetCache());
    clock.clock.advance(1);
    EXPECT_FALSE(vm.isFinishedResetCache());

    // No selection: the kept set empties and the layer images go, other files stay.
    writeFile(cache + QStringLiteral("/7b0e-track.mp3"), "x");
    // With neither layer selected the reset behaves differently: it removes 12_1200.jpg, which the
    // earlier resets had kept, but leaves the track file written just above. In the first reset a
    // track file was deleted.
    layers->removeLayerTrack(12);
    layers->removeLayerTrack(40);
    vm.resetCache();
    EXPECT_TRUE(layers->cachedLayersIDs().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/12_1200.jpg")));
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("/7b0e-track.mp3")));
}

// --- Delete account

TEST(AccountDeleteConfirmation, TheWordInAnyCaseAndNothingElse)
{
    // The near misses are one letter short, one letter long and a space on either side: the text
    // is not trimmed, and only the letters' case is ignored.
    const struct {
        const char *text;
        bool confirms;
    } cases[] = {
        {"", false},       {"delet", false},  {"deletee", false}, {"delete ", false}, {" delete", false},
        {"delete", true},  {"DELETE", true},  {"Delete", true},   {"dElEtE", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccountDeleteViewModel::isConfirmation(QString::fromUtf8(c.text)), c.confirms) << c.text;
}

TEST_F(AccountTest, AFailedDeletionShowsAndKeepsTheScreen)
{
    startAt({K::home, K::account, K::accountSettings, K::accountDelete});
    AccountDeleteViewModel vm;
    vm.setDeleteText(QStringLiteral("Delete"));
    Standin::Answer refused;
    // The first refusal is told by success false in the body, the second below by HTTP status 500;
    // both have to end in an error text. The listener reads the generic message, not the server's
    // "Not now".
    refused.body = R"({"success":false,"message":"Not now"})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/delete"), refused);
    vm.deleteAccount();
    EXPECT_TRUE(vm.isLoading());
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 10000));
    EXPECT_EQ(vm.error(), localized(QStringLiteral("error:generic")));
    EXPECT_EQ(vm.deleteText(), QStringLiteral("Delete"));
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountDelete"));
    EXPECT_TRUE(config.isUserSignedIn());

    Standin::Answer broken;
    broken.status = 500;
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/delete"), broken);
    vm.deleteAccount();
    EXPECT_TRUE(vm.error().isEmpty()); // cleared while the new attempt runs
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 10000));
    EXPECT_FALSE(vm.error().isEmpty());
}

TEST_F(AccountTest, ADeletedAccountIsSignedOutEvenWhenTheScreenHasGone)
{
    startAt({K::home, K::account, K::accountSettings, K::accountDelete});
    // Held by pointer so that it can be destroyed while the request is under way. The rest of the
    // deletion, the sign-out and the welcome screen, must therefore not depend on the model.
    auto vm = std::make_unique<AccountDeleteViewModel>();
    vm->setDeleteText(QStringLiteral("DELETE"));
    vm->deleteAccount();
    vm.reset(); // the listener went back meanwhile
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return stack() == QStringLiteral("welcome"); }, 10000));
    EXPECT_FALSE(config.isUserSignedIn());
    EXPECT_FALSE(store->holdsSession()); // the identity session went with the account
    EXPECT_EQ(standin->requests(QStringLiteral("/user/delete")).size(), 1);
    EXPECT_TRUE(events().isEmpty());
}

// --- Change password

TEST(AccountPasswordForm, RulesInOrderAndTheRepeatFollowsTheNewPassword)
{
    AccountResetPasswordFormValidation form;
    PasswordField &field = *form.newPassword1();
    EXPECT_TRUE(field.message().isEmpty());
    const QString p = QStringLiteral("side_menu:account_settings:reset_password:");
    // The first broken rule gives the message: length, then digit, then the letters' case. "abc"
    // also lacks a digit and an uppercase letter but is told its length; "abcdefgh" has eight
    // characters and is told of the digit. One field runs through all cases, so each edit has to
    // replace the verdict before it.
    const struct {
        const char *value;
        const char *messageKey; // empty: valid
    } cases[] = {
        {"abc", "needs_to_be_greater"}, {"abcdefgh", "need_a_number"}, {"abcdefg1", "need_a_uppercase"},
        {"ABCDEFG1", "need_a_lowercase"}, {"Abcdefg1", ""},           {"", "needs_to_be_greater"},
    };
    for (const auto &c : cases) {
        field.edit(QString::fromUtf8(c.value));
        const QString key = QLatin1String(c.messageKey);
        EXPECT_EQ(field.isValid(), key.isEmpty()) << c.value;
        EXPECT_EQ(field.message(), key.isEmpty() ? QString() : localized(p + key)) << c.value;
    }

    form.oldPassword()->edit(QStringLiteral("Old1pass"));
    form.newPassword1()->edit(QStringLiteral("New1pass"));
    form.newPassword2()->edit(QStringLiteral("New1pass"));
    EXPECT_TRUE(form.isValid());
    // The new password changes after its repeat was typed: the repeat no longer matches.
    form.newPassword1()->edit(QStringLiteral("New1passX"));
    // The repeat was not edited; changing the new password alone has to judge it again.
    EXPECT_FALSE(form.newPassword2()->isValid());
    EXPECT_EQ(form.newPassword2()->message(), localized(p + QStringLiteral("password_do_not_match")));
    EXPECT_FALSE(form.isValid());
}

// The password change checks its inputs as the signed-out forms do: the same verdict and message
// for every text, a repeat that is canonically equivalent matches, and the unchanged empty text
// leaves a field clean.
TEST(AccountPasswordForm, ChecksAsTheSignInFormsDo)
{
    AccountResetPasswordFormValidation account;
    AuthForm signIn(AuthForm::Kind::newPassword);
    // Texts on which two checkers could part: a line separator in the middle, and four emoji of
    // two UTF-16 units each, so that text counts 13 units but 9 code points.
    for (const QString &text : {QString(), QStringLiteral("abc"), QStringLiteral("Abcdefg1"),
                                QStringLiteral("Abcdefg\u20281"), QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600A1bcd"),
                                QStringLiteral("ABCDEFG1")}) {
        account.newPassword1()->edit(text);
        signIn.password1()->setValue(text);
        EXPECT_EQ(account.newPassword1()->isValid(), signIn.password1()->isValid()) << text.toStdString();
        EXPECT_EQ(account.newPassword1()->message(), signIn.password1()->message()) << text.toStdString();
    }

    // The accented letter is one code point here and a plain e with a combining accent below. The
    // strings differ unit by unit, 9 against 10, yet count as the same password.
    account.newPassword1()->edit(QStringLiteral("Abcdefg1\u00e9"));
    account.newPassword2()->edit(QStringLiteral("Abcdefg1e\u0301"));
    EXPECT_TRUE(account.newPassword2()->isValid());

    AccountResetPasswordFormValidation fresh;
    // The field already holds an empty text, so this edit changes nothing and leaves it unmarked.
    // In the rules test the empty text follows "Abcdefg1" and is a real change.
    fresh.oldPassword()->edit(QString());
    EXPECT_FALSE(fresh.oldPassword()->isDirty());
    EXPECT_TRUE(fresh.oldPassword()->message().isEmpty());
}

TEST_F(AccountTest, AChangedPasswordSignsInAgainWithItAndNothingReadableHoldsIt)
{
    startAt({K::home, K::account, K::accountSettings, K::accountResetPassword});
    // These values would show a reset: changing the password signs in anew, and unlike a logout it
    // must not put the settings back.
    config.setUsesMetricSystem(true);
    config.setEnableWeatherSync(true);
    config.setUserSignedAt(QStringLiteral("2024-03-05T10:00:00.000Z"));
    const QString fresh = QStringLiteral("Fresh2Passw0rd");
    AccountResetPasswordViewModel vm;
    vm.form()->oldPassword()->edit(kPassword);
    vm.form()->newPassword1()->edit(fresh);
    vm.form()->newPassword2()->edit(fresh);
    QStringList readable;
    collectReadable(&vm, readable);
    EXPECT_FALSE(readable.contains(fresh));
    EXPECT_FALSE(readable.contains(kPassword));

    vm.changePassword();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 15000));
    drainEvents();
    EXPECT_TRUE(vm.error().isEmpty());
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountResetPassword > accountResetPasswordSuccess"));
    EXPECT_TRUE(config.isUserSignedIn());
    // The same listener, with the settings kept: the address, the date, the unit and weather sync.
    EXPECT_EQ(config.userEmail(), kEmail);
    EXPECT_EQ(config.userSignedAt(), QStringLiteral("2024-03-05T10:00:00.000Z"));
    EXPECT_TRUE(config.usesMetricSystem());
    EXPECT_TRUE(config.enableWeatherSync());
    const auto bodies = standin->requests(QStringLiteral("/user/change-password"));
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies.first().json().value(QStringLiteral("new_password")).toString(), fresh);
    EXPECT_FALSE(bodies.first().json().value(QStringLiteral("access_token")).toString().isEmpty());
    // Signing in afresh at the identity service shows that the password was changed there, not
    // merely answered as changed.
    EXPECT_EQ(runTask(auth->signIn(kEmail, fresh)), true); // the identity service holds the new one
}

TEST_F(AccountTest, ARefusedChangeShowsTheErrorAndKeepsTheSession)
{
    AccountResetPasswordViewModel vm;
    vm.form()->oldPassword()->edit(QStringLiteral("Wrong1pass")); // the stand-in refuses it
    vm.form()->newPassword1()->edit(QStringLiteral("Fresh2Passw0rd"));
    vm.form()->newPassword2()->edit(QStringLiteral("Fresh2Passw0rd"));
    vm.changePassword();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 15000));
    // A refused change ends in error(), with the session kept; signInNotice() is for the case in
    // the next test, where the change went through but the new sign-in did not.
    EXPECT_EQ(vm.error(), localized(QStringLiteral("oops:title")));
    EXPECT_TRUE(vm.signInNotice().isEmpty());
    EXPECT_TRUE(config.isUserSignedIn());
    EXPECT_TRUE(store->holdsSession());
}

TEST_F(AccountTest, AChangeWhoseNewSignInFailsSaysSoAndLeadsToTheWelcomeScreen)
{
    startAt({K::home, K::account, K::accountSettings, K::accountResetPassword});
    // The backend takes the change but does not pass it on: the new password does not sign in.
    Standin::Answer accepted;
    accepted.body = R"({"success":true,"message":"Password changed."})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/change-password"), accepted);
    AccountResetPasswordViewModel vm;
    vm.form()->oldPassword()->edit(kPassword);
    vm.form()->newPassword1()->edit(QStringLiteral("Fresh2Passw0rd"));
    vm.form()->newPassword2()->edit(QStringLiteral("Fresh2Passw0rd"));
    vm.changePassword();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return !vm.isLoading(); }, 15000));
    EXPECT_TRUE(vm.error().isEmpty());
    // The password counts as changed, so this is a notice and not an error. The route stays until
    // the listener acts.
    EXPECT_FALSE(vm.signInNotice().isEmpty());
    EXPECT_EQ(stack(), QStringLiteral("home > account > accountSettings > accountResetPassword"));

    vm.signInAgain();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return stack() == QStringLiteral("welcome"); }, 10000));
    EXPECT_FALSE(config.isUserSignedIn());
    EXPECT_TRUE(vm.signInNotice().isEmpty());
}

} // namespace
