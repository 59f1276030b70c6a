#include "signin/AuthViewModels.h"

#include "appcore/Router.h"
#include "audio/players/CrossfadeMusicPlayer.h"
#include "audio/players/PlaylistManager.h"
#include "auth/AuthenticationManager.h"
#include "designsystem/kit/Localization.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "services/ConfigurationService.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/AnalyticEvent.h"

namespace sv {

namespace {

const QString kOopsTitle = QStringLiteral("oops:title");
const QString kIncorrectUser = QStringLiteral("oops:incorrect_user");

bool accepted(const ServiceResult<SonvaleConfirmationModel> &answer)
{
    return answer.has_value() && answer.value().success.value_or(false);
}

} // namespace

// --- SignedOutViewModel

SignedOutViewModel::SignedOutViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_auth(platform::required(services.auth, "the sign-in service")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_router(platform::required(services.router, "the router")),
      m_repository(platform::required(services.repository, "the backend")),
      m_player(platform::required(services.player, "the music manager"))
{
}

void SignedOutViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void SignedOutViewModel::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void SignedOutViewModel::showError(const QString &key) { setError(localized(key)); }

void SignedOutViewModel::navigateHome() { m_router.setRoot(Route::make(Route::Kind::home)); }

bool SignedOutViewModel::beginRequest(ErrorRow errorRow)
{
    if (m_isLoading)
        return false;
    setIsLoading(true);
    if (errorRow == ErrorRow::clear)
        setError(QString());
    return true;
}

void SignedOutViewModel::toggleMusicPlayback()
{
    if (m_player.isPaused())
        m_player.playAll();
    else
        m_player.pauseAll(1);
}

// --- WebSignInViewModel

void WebSignInViewModel::amazonSignIn() { webSignIn(Provider::amazon); }
void WebSignInViewModel::googleSignIn() { webSignIn(Provider::google); }
void WebSignInViewModel::appleSignIn() { webSignIn(Provider::apple); }

QCoro::Task<ServiceResult<bool>> WebSignInViewModel::startWebSignIn(AuthenticationManager &auth, Provider provider)
{
    switch (provider) {
    case Provider::amazon:
        return auth.amazonSignIn();
    case Provider::google:
        return auth.googleSignIn();
    case Provider::apple:
        break;
    }
    return auth.appleSignIn();
}

void WebSignInViewModel::webSignIn(Provider provider)
{
    if (!beginRequest(ErrorRow::clear))
        return;
    spawnGuarded([this, provider](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto signedIn = co_await startWebSignIn(m_auth, provider);
        if (!alive)
            co_return;
        // Every failure, whatever its kind, and a sign-in that is not complete tell the same.
        if (signedIn.value_or(false)) {
            m_analytics.send(AnalyticEvent::login);
            navigateHome();
        } else {
            showError(kIncorrectUser);
        }
        setIsLoading(false);
    });
}

// --- WelcomeViewModel

WelcomeViewModel::WelcomeViewModel(QObject *parent) : WelcomeViewModel(ScreenServices::installed(), parent) {}

WelcomeViewModel::WelcomeViewModel(const ScreenServices &services, QObject *parent)
    : WebSignInViewModel(services, parent), m_playlists(std::make_unique<audio::PlaylistManager>())
{
    connect(&m_player, &MusicManager::musicManagerStateChanged, this, &WelcomeViewModel::musicManagerStateChanged);
}

WelcomeViewModel::~WelcomeViewModel() = default;

void WelcomeViewModel::startWelcomeMusic()
{
    m_player.setPlayerScreen(this);
    if (m_player.mainStreamPlayer().state() != audio::MusicPlayerState::stopped)
        return;
    if (m_songStarting || m_isPlayingSong)
        return;
    playSong();
}

void WelcomeViewModel::showLogin() { m_router.push(Route::make(Route::Kind::login)); }

void WelcomeViewModel::musicManagerStateChanged(audio::MusicPlayerState state)
{
    if (m_player.playerScreen() != this)
        return; // another screen shows the player now
    if (state != audio::MusicPlayerState::stopped && state != audio::MusicPlayerState::paused)
        return;
    if (m_isPlayingSong || m_songStarting)
        return;
    m_isPlayingSong = true;
    Q_EMIT isPlayingSongChanged();
    playSong();
}

void WelcomeViewModel::playSong()
{
    m_songStarting = true;
    const QUrl song = m_playlists->randomFreeSong();
    spawnGuarded([this, song](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        MusicManager &player = m_player;
        co_await player.preparePlayers(song, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                       MusicManager::Source::login);
        if (!alive)
            co_return;
        player.playMainOnly();
        m_songStarting = false;
        if (!m_isPlayingSong) {
            m_isPlayingSong = true;
            Q_EMIT isPlayingSongChanged();
        }
    });
}

// --- LoginViewModel

LoginViewModel::LoginViewModel(QObject *parent) : LoginViewModel(ScreenServices::installed(), parent) {}

LoginViewModel::LoginViewModel(const ScreenServices &services, QObject *parent)
    : WebSignInViewModel(services, parent), m_form(new AuthForm(AuthForm::Kind::signIn, this))
{
}

void LoginViewModel::setRemember(bool value)
{
    if (m_remember == value)
        return;
    m_remember = value;
    Q_EMIT rememberChanged();
}

QString LoginViewModel::rememberedEmail() const { return m_configuration.rememberEmail(); }

void LoginViewModel::submit() { login(m_form->email()->value(), m_form->password()->value(), m_remember); }

void LoginViewModel::showResetPassword() { m_router.push(Route::resetPassword(m_form->email()->value())); }

void LoginViewModel::showSignUp() { m_router.replaceLast(Route::make(Route::Kind::signUp)); }

void LoginViewModel::storeRememberedEmail(bool remember, const QString &email)
{
    m_configuration.setRememberEmail(remember ? email : QString());
}

void LoginViewModel::login(const QString &email, const QString &password, bool remember)
{
    if (!beginRequest(ErrorRow::clear))
        return;
    spawnGuarded([this, email, password, remember](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto signIn = co_await m_auth.signInCheckingConfirmation(email, password);
        if (!alive)
            co_return;
        // A failed exchange, whatever its kind, is told as a sign-in this application cannot finish.
        switch (signIn.value_or(SignInOutcome::failed)) {
        case SignInOutcome::signedIn:
            m_analytics.send(AnalyticEvent::login);
            storeRememberedEmail(remember, email);
            navigateHome();
            break;
        case SignInOutcome::confirmationNeeded: {
            m_analytics.send(AnalyticEvent::login);
            const auto answer = co_await m_repository.resendCode(email);
            if (!alive)
                co_return;
            if (accepted(answer)) {
                storeRememberedEmail(remember, email);
                m_router.push(Route::signupVerification(email, m_router.credentials().hold(password)));
            } else {
                showError(kOopsTitle);
            }
            break;
        }
        case SignInOutcome::failed:
            showError(kIncorrectUser);
            break;
        }
        setIsLoading(false);
    });
}

// --- SignUpViewModel

SignUpViewModel::SignUpViewModel(QObject *parent) : SignUpViewModel(ScreenServices::installed(), parent) {}

SignUpViewModel::SignUpViewModel(const ScreenServices &services, QObject *parent)
    : WebSignInViewModel(services, parent), m_form(new AuthForm(AuthForm::Kind::signUp, this))
{
}

void SignUpViewModel::signUp()
{
    const QString email = m_form->email()->value();
    const QString password = m_form->password()->value();
    if (!beginRequest(ErrorRow::clear))
        return;
    spawnGuarded([this, email, password](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto answer = co_await m_repository.signUp(email, password);
        if (!alive)
            co_return;
        if (accepted(answer)) {
            m_analytics.send(AnalyticEvent::signupAttempt);
            m_router.push(Route::signupVerification(email, m_router.credentials().hold(password)));
        } else {
            showError(kOopsTitle);
        }
        setIsLoading(false);
    });
}

void SignUpViewModel::showLogin() { m_router.replaceLast(Route::make(Route::Kind::login)); }

// --- CountdownViewModel

void CountdownViewModel::setTime(int value)
{
    if (m_time == value)
        return;
    m_time = value;
    Q_EMIT timeChanged();
}

void CountdownViewModel::tick()
{
    if (m_time >= 1)
        setTime(m_time - 1);
}

void CountdownViewModel::startCountdown()
{
    if (m_timer)
        return;
    m_timer = std::make_unique<platform::Timer>();
    m_timer->start(1000, [this] { tick(); });
}

// --- SignUpVerificationViewModel

SignUpVerificationViewModel::SignUpVerificationViewModel(QObject *parent)
    : SignUpVerificationViewModel(ScreenServices::installed(), parent)
{
}

SignUpVerificationViewModel::SignUpVerificationViewModel(const ScreenServices &services, QObject *parent)
    : CountdownViewModel(services, parent)
{
}

void SignUpVerificationViewModel::setCode(const QString &value)
{
    const QString kept = value.left(kCodeLength);
    if (m_code == kept) {
        if (kept != value)
            Q_EMIT codeChanged(); // the input shows the cut text
        return;
    }
    m_code = kept;
    Q_EMIT codeChanged();
}

void SignUpVerificationViewModel::setIsLoadingVerification(bool value)
{
    if (m_isLoadingVerification == value)
        return;
    m_isLoadingVerification = value;
    Q_EMIT isLoadingVerificationChanged();
}

void SignUpVerificationViewModel::confirmCode(const QString &code, const QString &email, int passwordHandle)
{
    if (m_isLoadingVerification || isLoading())
        return;
    // Read now: the route that holds it may leave the stack while the request runs.
    const QString password = m_router.credentials().value(passwordHandle).value_or(QString());
    setIsLoadingVerification(true);
    setError(QString());
    spawnGuarded([this, code, email, password](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto answer = co_await m_repository.confirmCode(email, code);
        if (!alive)
            co_return;
        if (answer.has_value() && answer.value().success == false) {
            showError(kOopsTitle);
            setIsLoadingVerification(false);
            co_return;
        }
        const auto signedIn = co_await m_auth.signIn(email, password);
        if (!alive)
            co_return;
        if (signedIn.value_or(false))
            navigateHome();
        else
            showError(kOopsTitle);
        setIsLoadingVerification(false);
    });
}

void SignUpVerificationViewModel::resendCode(const QString &email)
{
    if (m_isLoadingVerification || !beginRequest(ErrorRow::clear))
        return;
    spawnGuarded([this, email](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto sent = co_await m_auth.resendSignUpCode(email);
        if (!alive)
            co_return;
        if (sent.value_or(false))
            setTime(kResendSeconds);
        else
            showError(kOopsTitle);
        setIsLoading(false);
    });
}

// --- ResetPasswordViewModel

ResetPasswordViewModel::ResetPasswordViewModel(QObject *parent)
    : ResetPasswordViewModel(ScreenServices::installed(), parent)
{
}

ResetPasswordViewModel::ResetPasswordViewModel(const ScreenServices &services, QObject *parent)
    : SignedOutViewModel(services, parent), m_form(new AuthForm(AuthForm::Kind::resetPassword, this))
{
}

void ResetPasswordViewModel::sendResetCode()
{
    const QString email = m_form->email()->value();
    if (!beginRequest(ErrorRow::keep))
        return;
    spawnGuarded([this, email](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto destination = co_await m_auth.resetPassword(email);
        if (!alive)
            co_return;
        setIsLoading(false);
        if (destination.value_or(std::nullopt)) {
            m_analytics.send(AnalyticEvent::resetPasswordDone);
            m_router.push(Route::codeVerification(email));
        } else {
            showError(kOopsTitle);
        }
    });
}

// --- CodeVerificationViewModel

CodeVerificationViewModel::CodeVerificationViewModel(QObject *parent)
    : CodeVerificationViewModel(ScreenServices::installed(), parent)
{
}

CodeVerificationViewModel::CodeVerificationViewModel(const ScreenServices &services, QObject *parent)
    : CountdownViewModel(services, parent), m_form(new AuthForm(AuthForm::Kind::codeVerification, this))
{
}

void CodeVerificationViewModel::confirmReset(const QString &email)
{
    const QString code = m_form->code()->value();
    const QString password = m_form->password1()->value();
    if (!beginRequest(ErrorRow::keep))
        return;
    spawnGuarded([this, code, email, password](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto reset = co_await m_auth.confirmResetPassword(code, email, password);
        if (!alive)
            co_return;
        if (reset)
            m_router.push(Route::make(Route::Kind::passwordChanged));
        else
            showError(kOopsTitle);
        setIsLoading(false);
    });
}

void CodeVerificationViewModel::resendCode(const QString &email)
{
    if (!beginRequest(ErrorRow::clear))
        return;
    spawnGuarded([this, email](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto destination = co_await m_auth.resetPassword(email);
        if (!alive)
            co_return;
        setIsLoading(false);
        if (destination.value_or(std::nullopt))
            setTime(kResendSeconds);
        else
            showError(kOopsTitle);
    });
}

// --- NewPasswordViewModel

NewPasswordViewModel::NewPasswordViewModel(QObject *parent)
    : NewPasswordViewModel(ScreenServices::installed(), parent)
{
}

NewPasswordViewModel::NewPasswordViewModel(const ScreenServices &services, QObject *parent)
    : SignedOutViewModel(services, parent), m_form(new AuthForm(AuthForm::Kind::newPassword, this))
{
}

void NewPasswordViewModel::saveNewPassword(int codeHandle, const QString &email)
{
    const QString code = m_router.credentials().value(codeHandle).value_or(QString());
    const QString password = m_form->password1()->value();
    if (!beginRequest(ErrorRow::keep))
        return;
    spawnGuarded([this, code, email, password](QPointer<SignedOutViewModel> alive) -> QCoro::Task<> {
        const auto reset = co_await m_auth.confirmResetPassword(code, email, password);
        if (!alive)
            co_return;
        if (reset) {
            m_router.push(Route::make(Route::Kind::passwordChanged));
        } else if (reset.error().kind == ServiceErrorKind::Refused) {
            // The service refused the code or the password: back to the reset-code step for the
            // same address; on a stack that held only this screen the router pushes it instead of
            // replacing nothing.
            m_router.pop();
            m_router.replaceLastOrPush(Route::codeVerification(email));
        } else {
            showError(kOopsTitle);
        }
        setIsLoading(false);
    });
}

} // namespace sv
