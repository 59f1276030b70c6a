#pragma once

// The view models of the signed-out screens: welcome, e-mail sign-in, account creation, sign-up code
// confirmation, forgotten password, reset code and new password. Each is created by its screen with no
// arguments and takes the services the composition root installed for the screens (tests hand a model
// a set of their own), the router among them: a model moves the
// listener elsewhere through the router's typed operations. A password or a code that a later screen
// needs travels as a handle into the router's credential store, never as text in a route, and goes
// with the route that carries it. A request that is running ignores a second press of the control
// that started it.

#include "signin/AuthForm.h"
#include "appcore/ScreenServices.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "playback/MusicManager.h"
#include "services/ServiceError.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace sv {

class AuthenticationManager;
class ConfigurationService;
class Router;
class SonvaleRepository;
namespace audio {
class PlaylistManager;
}

// The bases below are named with their namespace so that the QML type registration finds them (it
// resolves a base by the name the class declaration spells) and the screens' properties lint.

// What every signed-out model holds: the shared services, the loading flag, the error text, the
// speaker button and the way out to the router.
class SignedOutViewModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SignedOutViewModel)
    QML_UNCREATABLE("Each signed-out screen makes its own model.")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    bool isLoading() const { return m_isLoading; }
    const QString &error() const { return m_error; }

    // The speaker button: paused music plays again, playing music fades out over a second.
    Q_INVOKABLE void toggleMusicPlayback();

Q_SIGNALS:
    void isLoadingChanged();
    void errorChanged();

protected:
    SignedOutViewModel(const ScreenServices &services, QObject *parent);

    void setIsLoading(bool value);
    void setError(const QString &value);
    // The error row shows the text of a localisation key.
    void showError(const QString &key);
    // The player screen becomes the only route.
    void navigateHome();

    enum class ErrorRow { keep, clear };
    // Starts a request: false while one runs already (a second press does nothing); otherwise the
    // loading flag goes up and the error row is emptied or kept.
    bool beginRequest(ErrorRow errorRow);
    // Runs `body(alive)` as a coroutine on the main thread; `alive` is a guard on this model that the
    // body checks after every co_await before it touches the model.
    template<typename Body>
    void spawnGuarded(Body body)
    {
        platform::spawn([body = std::move(body), alive = QPointer<SignedOutViewModel>(this)]() -> QCoro::Task<> {
            co_await body(alive);
        });
    }

    AuthenticationManager &m_auth;
    ConfigurationService &m_configuration;
    Router &m_router;
    SonvaleRepository &m_repository;
    MusicManager &m_player;
    AnalyticManager m_analytics;

private:
    bool m_isLoading = false;
    QString m_error;
};

// A signed-out model with the three web sign-in buttons (Amazon, Google, Apple): on success the player
// screen becomes the only route; a failure shows "oops:incorrect_user".
class WebSignInViewModel : public sv::SignedOutViewModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    Q_INVOKABLE void amazonSignIn();
    Q_INVOKABLE void googleSignIn();
    Q_INVOKABLE void appleSignIn();

protected:
    using SignedOutViewModel::SignedOutViewModel;

private:
    enum class Provider { amazon, google, apple };
    void webSignIn(Provider provider);
    static QCoro::Task<ServiceResult<bool>> startWebSignIn(AuthenticationManager &auth, Provider provider);
};

// The welcome screen's model: one built-in song, started on the first appearance when the main player
// is stopped, else on the first later stop or pause.
class WelcomeViewModel : public sv::WebSignInViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlayingSong READ isPlayingSong NOTIFY isPlayingSongChanged)
public:
    explicit WelcomeViewModel(QObject *parent = nullptr);
    explicit WelcomeViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~WelcomeViewModel() override;

    bool isPlayingSong() const { return m_isPlayingSong; }
    // The first appearance of the screen.
    Q_INVOKABLE void startWelcomeMusic();
    // The e-mail sign-in button: the sign-in screen is pushed.
    Q_INVOKABLE void showLogin();
    // A new state of the main player: acted on while this screen is the one that shows the player.
    void musicManagerStateChanged(audio::MusicPlayerState state);

Q_SIGNALS:
    void isPlayingSongChanged();

private:
    void playSong();

    std::unique_ptr<audio::PlaylistManager> m_playlists;
    bool m_isPlayingSong = false;
    bool m_songStarting = false; // a song is being prepared: no second one
};

class LoginViewModel : public sv::WebSignInViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AuthForm *form READ form CONSTANT)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    Q_PROPERTY(QString rememberedEmail READ rememberedEmail CONSTANT)
public:
    explicit LoginViewModel(QObject *parent = nullptr);
    explicit LoginViewModel(const ScreenServices &services, QObject *parent = nullptr);

    AuthForm *form() const { return m_form; }
    bool remember() const { return m_remember; }
    void setRemember(bool value);
    QString rememberedEmail() const;

    // Signs in with what the form holds now.
    Q_INVOKABLE void submit();
    // The forgotten-password link: the reset screen is pushed with the address the form holds.
    Q_INVOKABLE void showResetPassword();
    // The account-creation link: the account creation takes this screen's place.
    Q_INVOKABLE void showSignUp();
    void login(const QString &email, const QString &password, bool remember);

Q_SIGNALS:
    void rememberChanged();

private:
    void storeRememberedEmail(bool remember, const QString &email);

    AuthForm *m_form;
    bool m_remember = false;
};

class SignUpViewModel : public sv::WebSignInViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AuthForm *form READ form CONSTANT)
public:
    explicit SignUpViewModel(QObject *parent = nullptr);
    explicit SignUpViewModel(const ScreenServices &services, QObject *parent = nullptr);
    AuthForm *form() const { return m_form; }
    Q_INVOKABLE void signUp();
    // The sign-in link: the sign-in screen takes this screen's place.
    Q_INVOKABLE void showLogin();

private:
    AuthForm *m_form;
};

// A countdown of 60 seconds before a new code may be asked for, on the application's clock.
class CountdownViewModel : public sv::SignedOutViewModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int time READ time WRITE setTime NOTIFY timeChanged)
public:
    static constexpr int kResendSeconds = 60;
    int time() const { return m_time; }
    void setTime(int value);
    // One second less, down to 0.
    Q_INVOKABLE void tick();
    // The screen is shown: a tick every second from now on.
    Q_INVOKABLE void startCountdown();

Q_SIGNALS:
    void timeChanged();

protected:
    using SignedOutViewModel::SignedOutViewModel;

private:
    int m_time = kResendSeconds;
    std::unique_ptr<platform::Timer> m_timer;
};

// Confirms a new account's e-mail code with the backend, then signs in with the carried password.
class SignUpVerificationViewModel : public sv::CountdownViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(bool isLoadingVerification READ isLoadingVerification NOTIFY isLoadingVerificationChanged)
public:
    static constexpr int kCodeLength = 6;
    explicit SignUpVerificationViewModel(QObject *parent = nullptr);
    explicit SignUpVerificationViewModel(const ScreenServices &services, QObject *parent = nullptr);

    const QString &code() const { return m_code; }
    // Keeps the first six characters.
    void setCode(const QString &value);
    bool isLoadingVerification() const { return m_isLoadingVerification; }

    // `password`: the route's handle of the password the account was created with.
    Q_INVOKABLE void confirmCode(const QString &code, const QString &email, int password);
    Q_INVOKABLE void resendCode(const QString &email);

Q_SIGNALS:
    void codeChanged();
    void isLoadingVerificationChanged();

private:
    void setIsLoadingVerification(bool value);

    QString m_code;
    bool m_isLoadingVerification = false;
};

class ResetPasswordViewModel : public sv::SignedOutViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AuthForm *form READ form CONSTANT)
public:
    explicit ResetPasswordViewModel(QObject *parent = nullptr);
    explicit ResetPasswordViewModel(const ScreenServices &services, QObject *parent = nullptr);
    AuthForm *form() const { return m_form; }
    Q_INVOKABLE void sendResetCode();

private:
    AuthForm *m_form;
};

class CodeVerificationViewModel : public sv::CountdownViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AuthForm *form READ form CONSTANT)
public:
    explicit CodeVerificationViewModel(QObject *parent = nullptr);
    explicit CodeVerificationViewModel(const ScreenServices &services, QObject *parent = nullptr);
    AuthForm *form() const { return m_form; }
    Q_INVOKABLE void confirmReset(const QString &email);
    Q_INVOKABLE void resendCode(const QString &email);

private:
    AuthForm *m_form;
};

class NewPasswordViewModel : public sv::SignedOutViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AuthForm *form READ form CONSTANT)
public:
    explicit NewPasswordViewModel(QObject *parent = nullptr);
    explicit NewPasswordViewModel(const ScreenServices &services, QObject *parent = nullptr);
    AuthForm *form() const { return m_form; }
    // `code`: the route's handle of the reset code.
    Q_INVOKABLE void saveNewPassword(int code, const QString &email);

private:
    AuthForm *m_form;
};

} // namespace sv
