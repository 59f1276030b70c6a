// The signed-out screens' view models against the stand-in backend and identity service, with the
// playback coordinator on an offline engine and the manual clock.

#include "VisibleToQml.h"
#include "signin/AuthViewModels.h"

#include "CoordinatorFixture.h"

#include "appcore/Router.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "designsystem/kit/Localization.h"
#include "platform/Installed.h"

#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

using namespace sv;
using namespace sv::test;

namespace {

const QString kNewEmail = QStringLiteral("newcomer@example.org");
const QString kNewPassword = QStringLiteral("Fresh1Passw0rd");

// The listener's browser: follows the hosted sign-in page (which approves at once) and hands its
// redirect to the application, or hands over an error.
class FollowingBrowser final : public platform::identity::UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        if (refuse) {
            const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
            QMetaObject::invokeMethod(&network, [this, state] {
                deliver(QUrl(QStringLiteral("tidewood://auth?error=access_denied&state=") + state));
            }, Qt::QueuedConnection);
            return true;
        }
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &network, [this, reply] {
            deliver(QUrl(QString::fromLatin1(reply->rawHeader("Location"))));
            reply->deleteLater();
        });
        return true;
    }
    bool refuse = false;
    std::function<bool(const QUrl &)> deliver;
    QNetworkAccessManager network;
};

using K = Route::Kind;

using sv::test::collectVisible;

class AuthViewModelTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp(); // signed out
        makeCoordinator();
        auto opener = std::make_unique<FollowingBrowser>();
        browser = opener.get();
        webAuth = std::make_unique<AuthenticationManager>(
            config, std::make_unique<platform::identity::IdentityClient>(
                        identityConfig(), std::make_unique<platform::identity::MemoryTokenStore>(), std::move(opener)));
        browser->deliver = [a = webAuth.get()](const QUrl &url) { return a->handleRedirect(url); };
        guards = std::make_unique<Guards>(*webAuth, config, *backend, *music, crash, router);
        QObject::connect(&router, &Router::pathsChanged, [this] { stacks << stack(); });
        standin->post(QStringLiteral("/__standin/identity/settings"),
                      QByteArray("{\"clock\":\"") +
                          platform::Clock::instance().now().toUTC().toString(Qt::ISODateWithMs).toLatin1() + "\"}");
    }

    void TearDown() override
    {
        guards.reset();
        CoordinatorTest::TearDown();
    }

    // A model on this test's services.
    template<typename VM>
    std::unique_ptr<VM> make()
    {
        ScreenServices services;
        services.auth = webAuth.get();
        services.configuration = &config;
        services.router = &router;
        services.repository = backend.get();
        services.player = music.get();
        return std::make_unique<VM>(services);
    }

    // The router's stack, "welcome > login".
    QString stack() const
    {
        QStringList names;
        for (const Route &route : router.paths())
            names << route.name();
        return names.join(QStringLiteral(" > "));
    }

    // The stack at once, and no stack seen yet.
    void startAt(QList<Route> paths)
    {
        router.setPaths(std::move(paths));
        stacks.clear();
    }
    void startAt(std::initializer_list<K> kinds)
    {
        QList<Route> paths;
        for (K kind : kinds)
            paths << Route::make(kind);
        startAt(paths);
    }

    QStringList visibleToQml() const
    {
        QStringList texts;
        for (int i = 0; i < router.metaObject()->propertyCount(); ++i)
            collectVisible(router.metaObject()->property(i).read(&router), texts);
        return texts;
    }

    static void waitIdle(const SignedOutViewModel &vm)
    {
        ASSERT_TRUE(waitUntil([&] { return !vm.isLoading(); }, 10000));
        drainEvents();
    }

    void addUser(const QString &email, const QString &password, bool confirmed = true)
    {
        const QJsonObject user{{QStringLiteral("email"), email},
                               {QStringLiteral("password"), password},
                               {QStringLiteral("confirmed"), confirmed}};
        standin->post(QStringLiteral("/__standin/identity/users"), QJsonDocument(user).toJson(QJsonDocument::Compact));
    }

    QString identityCode(const QString &email, const char *kind)
    {
        const auto reply = standin->get(QStringLiteral("/__standin/identity/codes?email=") + email);
        return QJsonDocument::fromJson(reply).object().value(QLatin1String(kind)).toString();
    }

    QString signupCode(const QString &email)
    {
        const auto reply = standin->get(QStringLiteral("/__standin/codes?email=") + email);
        return QJsonDocument::fromJson(reply).object().value(QStringLiteral("code")).toString();
    }

    int tracked(const QString &name) const
    {
        int n = 0;
        for (const auto &call : analytics->tracked())
            n += call.text == name;
        return n;
    }

    struct Guards {
        Guards(AuthenticationManager &a, ConfigurationService &c, SonvaleRepository &r, MusicManager &m,
               CrashlyticsManager &cr, Router &ro)
            : auth(a), configuration(c), repository(r), music(m), crash(cr), router(ro)
        {
        }
        platform::InstallGuard<AuthenticationManager> auth;
        platform::InstallGuard<ConfigurationService> configuration;
        platform::InstallGuard<SonvaleRepository> repository;
        platform::InstallGuard<MusicManager> music;
        platform::InstallGuard<CrashlyticsManager> crash;
        platform::InstallGuard<Router> router;
    };

    FollowingBrowser *browser = nullptr;
    std::unique_ptr<AuthenticationManager> webAuth;
    Router router;
    std::unique_ptr<Guards> guards;
    QStringList stacks; // each stack the router took, in order
};

} // namespace

TEST_F(AuthViewModelTest, FormFieldsValidateAndRecheckTheRepeatField)
{
    AuthForm form(AuthForm::Kind::codeVerification);
    FormField &password = *form.password1();
    EXPECT_FALSE(password.isValid());
    EXPECT_TRUE(password.message().isEmpty());

    const QString p = QStringLiteral("side_menu:account_settings:reset_password:");
    const struct {
        QString value;
        QString messageKey; // empty: valid
    } cases[] = {
        {QStringLiteral("a"), p + QStringLiteral("needs_to_be_greater")},
        {QStringLiteral("abcdefgh"), p + QStringLiteral("need_a_number")},
        {QStringLiteral("abcdefg1"), p + QStringLiteral("need_a_uppercase")},
        {QStringLiteral("ABCDEFG1"), p + QStringLiteral("need_a_lowercase")},
        {QStringLiteral("Abcdef1"), p + QStringLiteral("needs_to_be_greater")},
        {QStringLiteral("Abcdefg1"), QString()},
        {QStringLiteral("😀😀😀😀😀😀😀😀"), p + QStringLiteral("need_a_number")}, // eight characters
        {QStringLiteral("Abcdefg\n1"), p + QStringLiteral("need_a_number")},     // "." stops at a line break
        {QStringLiteral("Abcdefg\r1"), p + QStringLiteral("need_a_number")},     // of any kind
        {QStringLiteral("Abcdefg\u20281"), p + QStringLiteral("need_a_number")},
        {QString(), p + QStringLiteral("needs_to_be_greater")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        password.setValue(c.value);
        EXPECT_EQ(password.isValid(), c.messageKey.isEmpty());
        EXPECT_EQ(password.message(), c.messageKey.isEmpty() ? QString() : localized(c.messageKey));
        EXPECT_TRUE(password.isDirty());
    }

    FormField email(AuthForm::emailRules());
    for (const auto &[address, valid] : std::initializer_list<std::pair<const char *, bool>>{
             {"ada@example.org", true}, {"ADA@EXAMPLE.ORG", true}, {"ada@example.o", false},
             {"ada@example", false}, {"ada @example.org", false}, {"ada@example.org ", false}, {"ada@example.o1", false}}) {
        email.setValue(QString::fromUtf8(address));
        EXPECT_EQ(email.isValid(), valid) << address;
    }
    // Writing the same empty text again keeps a field clean.
    FormField clean(AuthForm::codeRules());
    clean.setValue(QString());
    EXPECT_FALSE(clean.isDirty());
    EXPECT_TRUE(clean.message().isEmpty());

    // The repeat field follows the field it must equal; a decomposed accent equals a precomposed one.
    FormField &repeat = *form.password2();
    password.setValue(QStringLiteral("Abcdefg1\u00e9"));
    repeat.setValue(QStringLiteral("Abcdefg1e\u0301"));
    EXPECT_TRUE(repeat.isValid());
    password.setValue(QStringLiteral("Abcdefg2"));
    EXPECT_FALSE(repeat.isValid());
    EXPECT_EQ(repeat.message(), localized(p + QStringLiteral("password_do_not_match")));
    password.setValue(QStringLiteral("Abcdefg1e\u0301"));
    EXPECT_TRUE(repeat.isValid());
    EXPECT_TRUE(repeat.message().isEmpty());
}

TEST_F(AuthViewModelTest, EmailSignInOutcomes)
{
    addUser(kEmail, kPassword);
    const QString incorrect = localized(QStringLiteral("oops:incorrect_user"));

    // A wrong password: the error line, no event, nothing remembered.
    startAt({K::welcome, K::login});
    auto vm = make<LoginViewModel>();
    EXPECT_EQ(vm->error(), QString());
    vm->form()->email()->setValue(kEmail);
    vm->form()->password()->setValue(QStringLiteral("Wr0ngPassword"));
    vm->submit();
    EXPECT_TRUE(vm->isLoading());
    vm->submit(); // a second press while the first runs is ignored
    waitIdle(*vm);
    EXPECT_EQ(vm->error(), incorrect);
    EXPECT_EQ(tracked(QStringLiteral("login")), 0);
    EXPECT_TRUE(stacks.isEmpty());
    int initiated = 0;
    for (const auto &r : standin->requests(QStringLiteral("/identity/")))
        initiated += r.header(QStringLiteral("x-amz-target")).endsWith(QLatin1String(".InitiateAuth"));
    EXPECT_EQ(initiated, 1);

    // Signed in with the remember flag: the address is kept, the player screen becomes the root.
    vm->form()->password()->setValue(kPassword);
    vm->setRemember(true);
    vm->submit();
    EXPECT_EQ(vm->error(), QString()); // a new attempt clears the line first
    waitIdle(*vm);
    EXPECT_EQ(tracked(QStringLiteral("login")), 1);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("home")});
    EXPECT_EQ(config.rememberEmail(), kEmail);
    EXPECT_TRUE(config.isUserSignedIn());
    EXPECT_EQ(make<LoginViewModel>()->rememberedEmail(), kEmail);
}

TEST_F(AuthViewModelTest, UnconfirmedAccountGetsANewCodeAndTheConfirmationScreen)
{
    // Created at the backend, never confirmed.
    startAt({K::welcome, K::signUp});
    auto signUp = make<SignUpViewModel>();
    signUp->form()->email()->setValue(kNewEmail);
    signUp->form()->password()->setValue(kNewPassword);
    signUp->signUp();
    waitIdle(*signUp);
    ASSERT_EQ(stacks.size(), 1);
    const QString firstCode = signupCode(kNewEmail);

    startAt({K::welcome, K::login});
    auto vm = make<LoginViewModel>();
    vm->login(kNewEmail, kNewPassword, false);
    waitIdle(*vm);
    EXPECT_EQ(tracked(QStringLiteral("login")), 1);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("welcome > login > signupVerification")});
    EXPECT_EQ(router.paths().last().email, kNewEmail);
    EXPECT_EQ(router.credentials().value(router.paths().last().credential), kNewPassword);
    EXPECT_EQ(standin->requests(QStringLiteral("/user/resend-code")).size(), 1);
    EXPECT_NE(signupCode(kNewEmail), firstCode);
    EXPECT_EQ(config.rememberEmail(), QString());
    // The person running the stand-in reads the codes it would have mailed; so do tests.
    const auto mail = standin->requests(QStringLiteral("/__standin/mail"));
    ASSERT_EQ(mail.size(), 2);
    EXPECT_EQ(mail.last().body, QByteArray("CODE signup ") + kNewEmail.toUtf8() + ' ' + signupCode(kNewEmail).toUtf8());

    // The backend turns the code request down (401): the generic text, no navigation.
    startAt({K::welcome, K::login});
    Standin::Answer refused;
    refused.status = 401;
    refused.body = R"({"success":false})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/resend-code"), refused);
    vm->login(kNewEmail, kNewPassword, true);
    waitIdle(*vm);
    EXPECT_EQ(vm->error(), localized(QStringLiteral("oops:title")));
    EXPECT_TRUE(stacks.isEmpty());
    EXPECT_EQ(tracked(QStringLiteral("login")), 2);
    EXPECT_EQ(config.rememberEmail(), QString());
}

TEST_F(AuthViewModelTest, SignUpConfirmCodeAndResendAfterTheCountdown)
{
    startAt({K::welcome, K::signUp});
    auto signUp = make<SignUpViewModel>();
    EXPECT_EQ(signUp->error(), QString());
    signUp->form()->email()->setValue(kNewEmail);
    signUp->form()->password()->setValue(kNewPassword);
    signUp->signUp();
    signUp->signUp(); // one request per press while it runs
    signUp->form()->password()->setValue(QStringLiteral("Edited1Later")); // the request keeps what was sent
    waitIdle(*signUp);
    EXPECT_EQ(standin->requests(QStringLiteral("/user/signup")).size(), 1);
    EXPECT_EQ(tracked(QStringLiteral("signup_attempt")), 1);
    ASSERT_EQ(stacks, QStringList{QStringLiteral("welcome > signUp > signupVerification")});
    EXPECT_EQ(router.paths().last().email, kNewEmail);
    // The password stays in C++: the route carries a handle to it, and nothing QML reads of the
    // router (the stack, each route's every value) holds it.
    const CredentialHandle password = router.paths().last().credential;
    EXPECT_EQ(router.credentials().value(password), kNewPassword);
    const QStringList visible = visibleToQml();
    EXPECT_TRUE(visible.contains(QStringLiteral("signupVerification")));
    for (const QString &text : visible)
        EXPECT_FALSE(text.contains(kNewPassword)) << text.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(standin->requests(QStringLiteral("/user/signup"))[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("user_locale")).toString(), QStringLiteral("en-US"));
    EXPECT_EQ(body.value(QStringLiteral("first_name")).toString(), QString());

    // The same address once more, now taken? Not yet: it is unconfirmed. A missing password fails.
    stacks.clear();
    auto confirm = make<SignUpVerificationViewModel>();
    EXPECT_EQ(confirm->time(), 60);
    confirm->startCountdown();
    clock.clock.advance(59000);
    drainEvents();
    EXPECT_EQ(confirm->time(), 1);
    clock.clock.advance(5000);
    drainEvents();
    EXPECT_EQ(confirm->time(), 0);

    // A wrong code: refused by the backend, no sign-in attempted.
    confirm->setCode(QStringLiteral("0000001234"));
    EXPECT_EQ(confirm->code(), QStringLiteral("000000"));
    const int identityCalls = int(standin->requests(QStringLiteral("/identity/")).size());
    confirm->confirmCode(confirm->code(), kNewEmail, password);
    ASSERT_TRUE(waitUntil([&] { return !confirm->isLoadingVerification(); }, 10000));
    EXPECT_EQ(confirm->error(), localized(QStringLiteral("oops:title")));
    EXPECT_EQ(standin->requests(QStringLiteral("/identity/")).size(), identityCalls);

    // Resend: the countdown starts again and the error row goes.
    const QString before = identityCode(kNewEmail, "signup");
    confirm->resendCode(kNewEmail);
    EXPECT_EQ(confirm->error(), QString());
    waitIdle(*confirm);
    EXPECT_EQ(confirm->time(), 60);
    const QString code = identityCode(kNewEmail, "signup");
    EXPECT_NE(code, before);
    clock.clock.advance(1000);
    drainEvents();
    EXPECT_EQ(confirm->time(), 59);

    // The right code: confirmed, signed in, the player screen is the root.
    confirm->setCode(code);
    confirm->confirmCode(confirm->code(), kNewEmail, password);
    confirm->resendCode(kNewEmail); // ignored while the confirmation runs
    ASSERT_TRUE(waitUntil([&] { return !confirm->isLoadingVerification(); }, 10000));
    drainEvents();
    EXPECT_EQ(confirm->error(), QString());
    EXPECT_EQ(stacks, QStringList{QStringLiteral("home")});
    EXPECT_TRUE(config.isUserSignedIn());
    // The route that carried the password has gone, and the password with it.
    EXPECT_FALSE(router.credentials().contains(password));

    // An address the backend already has, confirmed: refused with the generic text.
    stacks.clear();
    auto again = make<SignUpViewModel>();
    again->form()->email()->setValue(kNewEmail);
    again->form()->password()->setValue(kNewPassword);
    again->signUp();
    EXPECT_TRUE(again->isLoading());
    waitIdle(*again);
    EXPECT_EQ(again->error(), localized(QStringLiteral("oops:title")));
    EXPECT_TRUE(stacks.isEmpty());
    EXPECT_EQ(tracked(QStringLiteral("signup_attempt")), 1);
}

TEST_F(AuthViewModelTest, ForgottenPasswordResetAndNewPassword)
{
    addUser(kEmail, kPassword);
    startAt({K::welcome, K::login, K::resetPassword});
    auto forgot = make<ResetPasswordViewModel>();
    forgot->form()->email()->setValue(kEmail);
    forgot->sendResetCode();
    forgot->sendResetCode(); // a second press would send a second code
    waitIdle(*forgot);
    EXPECT_EQ(tracked(QStringLiteral("reset_password_done")), 1);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("welcome > login > resetPassword > codeVerification")});
    EXPECT_EQ(router.paths().last().email, kEmail);
    stacks.clear();

    auto reset = make<CodeVerificationViewModel>();
    EXPECT_EQ(reset->time(), 60);
    const QString code = identityCode(kEmail, "reset");
    const QString newPassword = QStringLiteral("Another2Pass");
    reset->form()->code()->setValue(QStringLiteral("999999"));
    reset->form()->password1()->setValue(newPassword);
    reset->form()->password2()->setValue(newPassword);
    reset->confirmReset(kEmail);
    waitIdle(*reset);
    EXPECT_EQ(reset->error(), localized(QStringLiteral("oops:title")));
    EXPECT_TRUE(stacks.isEmpty());
    EXPECT_EQ(reset->form()->code()->value(), QStringLiteral("999999"));

    // A resend restarts the countdown and clears the row.
    reset->setTime(0);
    reset->resendCode(kEmail);
    waitIdle(*reset);
    EXPECT_EQ(reset->time(), 60);
    EXPECT_EQ(reset->error(), QString());
    const QString newCode = identityCode(kEmail, "reset");
    EXPECT_NE(newCode, code);

    reset->form()->code()->setValue(newCode);
    reset->confirmReset(kEmail);
    waitIdle(*reset);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("welcome > login > resetPassword > codeVerification > passwordChanged")});
    EXPECT_EQ(runTask(webAuth->signIn(kEmail, newPassword)), true);
    runTask(webAuth->signOut());

    // The new-password step with a refused code goes back to the reset-code step for the address;
    // the code leaves with its route.
    const CredentialHandle refused = router.credentials().hold(QStringLiteral("123456"));
    startAt({Route::make(K::welcome), Route::make(K::login), Route::newPassword(refused, kEmail)});
    auto fresh = make<NewPasswordViewModel>();
    fresh->form()->password1()->setValue(kPassword);
    fresh->form()->password2()->setValue(kPassword);
    fresh->saveNewPassword(refused, kEmail);
    waitIdle(*fresh);
    EXPECT_EQ(stacks, (QStringList{QStringLiteral("welcome > login"), QStringLiteral("welcome > codeVerification")}));
    EXPECT_EQ(router.paths().last().email, kEmail);
    EXPECT_FALSE(router.credentials().contains(refused));
    EXPECT_EQ(fresh->error(), QString());

    // No answer is no refusal of the code: the error row, and the listener stays where they are.
    runTask(webAuth->resetPassword(kEmail));
    const CredentialHandle valid = router.credentials().hold(identityCode(kEmail, "reset"));
    startAt({Route::make(K::welcome), Route::make(K::login), Route::newPassword(valid, kEmail)});
    Standin::Answer dropped;
    dropped.drop = true;
    standin->script(QStringLiteral("POST"), QStringLiteral("/identity/"), dropped);
    fresh->saveNewPassword(valid, kEmail);
    waitIdle(*fresh);
    EXPECT_EQ(fresh->error(), localized(QStringLiteral("oops:title")));
    EXPECT_TRUE(stacks.isEmpty());
    EXPECT_TRUE(router.credentials().contains(valid));

    // With a valid code it pushes the success message.
    fresh->saveNewPassword(valid, kEmail);
    waitIdle(*fresh);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("welcome > login > newPassword > passwordChanged")});
    EXPECT_EQ(runTask(webAuth->signIn(kEmail, kPassword)), true);
}

TEST_F(AuthViewModelTest, WebSignInThroughTheBrowser)
{
    startAt({K::welcome, K::signUp});
    auto vm = make<SignUpViewModel>();
    browser->refuse = true;
    vm->appleSignIn();
    EXPECT_TRUE(vm->isLoading());
    waitIdle(*vm);
    EXPECT_EQ(vm->error(), localized(QStringLiteral("oops:incorrect_user")));
    EXPECT_TRUE(stacks.isEmpty());
    EXPECT_EQ(tracked(QStringLiteral("login")), 0);

    browser->refuse = false;
    auto welcome = make<WelcomeViewModel>();
    welcome->googleSignIn();
    welcome->amazonSignIn(); // ignored: one web sign-in at a time
    waitIdle(*welcome);
    EXPECT_EQ(welcome->error(), QString());
    EXPECT_EQ(tracked(QStringLiteral("login")), 1);
    EXPECT_EQ(stacks, QStringList{QStringLiteral("home")});
    EXPECT_TRUE(config.isUserSignedIn());
}

TEST_F(AuthViewModelTest, WelcomeMusicStartsOneSong)
{
    auto vm = make<WelcomeViewModel>();
    vm->startWelcomeMusic();
    // A stop or pause reported while the song is being prepared starts no second one.
    vm->musicManagerStateChanged(audio::MusicPlayerState::stopped);
    vm->musicManagerStateChanged(audio::MusicPlayerState::paused);
    ASSERT_TRUE(waitUntil([&] { return vm->isPlayingSong(); }, 10000));
    EXPECT_EQ(music->source(), MusicManager::Source::login);
    EXPECT_EQ(music->playerScreen(), vm.get());
    EXPECT_TRUE(waitUntil([&] { return music->mainStreamPlayer().state() == audio::MusicPlayerState::playing; }, 10000));
    vm->musicManagerStateChanged(audio::MusicPlayerState::stopped);
    drainEvents();

    // The speaker button: playing music pauses, paused music plays.
    vm->toggleMusicPlayback();
    step(1100);
    EXPECT_TRUE(music->isPaused());
    vm->toggleMusicPlayback();
    step(100);
    EXPECT_FALSE(music->isPaused());

    // Music already playing: nothing starts until the player stops or pauses, then one song.
    auto second = make<WelcomeViewModel>();
    second->startWelcomeMusic();
    drainEvents();
    EXPECT_FALSE(second->isPlayingSong());
    second->musicManagerStateChanged(audio::MusicPlayerState::playing);
    EXPECT_FALSE(second->isPlayingSong());
    second->musicManagerStateChanged(audio::MusicPlayerState::paused);
    EXPECT_TRUE(second->isPlayingSong());
    second->musicManagerStateChanged(audio::MusicPlayerState::stopped);
    drainEvents();
}
