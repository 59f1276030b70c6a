#include "account/AccountResetPasswordViewModel.h"

#include "account/AccountAnswers.h"
#include "appcore/Router.h"
#include "appcore/SessionManager.h"
#include "auth/AuthenticationManager.h"
#include "designsystem/kit/Localization.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "services/ConfigurationService.h"
#include "services/repository/SonvaleRepository.h"

#include <QVariantMap>

namespace sv {

namespace {

const QString kMessagePrefix = QStringLiteral("side_menu:account_settings:reset_password:");

// The stored account settings a sign-out clears. The same listener signs in again after a password
// change, so they are put back once that succeeds.
constexpr const char *kAccountSettings[] = {
    "userEmail",     "userSignedAt",     "userId",           "trackVolume",      "layerVolume",
    "weather",       "enableWeatherSync", "usesMetricSystem", "isChangedLanguage", "hideFromTheDock",
    "wizardDetune",  "wizardFrequency",  "wizardProfession", "wizardSquare",     "canShowWetherSliderInMixer",
    "latitude",      "longitude",
};

QVariantMap accountSettings(const ConfigurationService &configuration)
{
    QVariantMap values;
    for (const char *name : kAccountSettings)
        values.insert(QString::fromLatin1(name), configuration.property(name));
    return values;
}

void restoreAccountSettings(ConfigurationService &configuration, const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        configuration.setProperty(it.key().toLatin1().constData(), it.value());
}

} // namespace

// --- AccountResetPasswordFormValidation

AccountResetPasswordFormValidation::AccountResetPasswordFormValidation(QObject *parent)
    : QObject(parent),
      m_oldPassword(new FormField(FormField::passwordRules(), this)),
      m_newPassword1(new FormField(FormField::passwordRules(), this)),
      m_newPassword2(new FormField(FormField::repeatRules(m_newPassword1), this))
{
    for (FormField *field : {m_oldPassword, m_newPassword1, m_newPassword2})
        connect(field, &FormField::isValidChanged, this, &AccountResetPasswordFormValidation::isValidChanged);
}

bool AccountResetPasswordFormValidation::isValid() const
{
    return m_oldPassword->isValid() && m_newPassword1->isValid() && m_newPassword2->isValid();
}

// --- AccountResetPasswordViewModel

AccountResetPasswordViewModel::AccountResetPasswordViewModel(QObject *parent)
    : AccountResetPasswordViewModel(ScreenServices::installed(), parent)
{
}

AccountResetPasswordViewModel::AccountResetPasswordViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_auth(platform::required(services.auth, "the sign-in service")),
      m_router(platform::required(services.router, "the router")),
      m_sonvale(platform::required(services.repository, "the backend")),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_session(platform::required(services.session, "the session manager")),
      m_form(new AccountResetPasswordFormValidation(this))
{
}

void AccountResetPasswordViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AccountResetPasswordViewModel::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void AccountResetPasswordViewModel::setSignInNotice(const QString &value)
{
    if (m_signInNotice == value)
        return;
    m_signInNotice = value;
    Q_EMIT signInNoticeChanged();
}

void AccountResetPasswordViewModel::changePassword()
{
    if (m_isLoading || !m_form->isValid())
        return;
    const QString oldPassword = m_form->oldPassword()->value();
    const QString newPassword = m_form->newPassword1()->value();
    setIsLoading(true);
    setError(QString());
    // The change runs to its end when the listener leaves the screen; only the model's own state is
    // guarded.
    SonvaleRepository *sonvale = &m_sonvale;
    AuthenticationManager *auth = &m_auth;
    ConfigurationService *configuration = &m_configuration;
    Router *router = &m_router;
    QPointer<AccountResetPasswordViewModel> self(this);
    platform::spawn([=]() -> QCoro::Task<> {
        const auto answer = co_await sonvale->changePassword(oldPassword, newPassword);
        if (!account::accepted(answer)) {
            if (self) {
                self->setError(localized(QStringLiteral("oops:title")));
                self->setIsLoading(false);
            }
            co_return;
        }
        // Signing out clears the stored address and the account's settings: they are read first.
        const QString email = configuration->userEmail();
        const QVariantMap settings = accountSettings(*configuration);
        co_await auth->signOut();
        const auto signedIn = co_await auth->signIn(email, newPassword);
        if (signedIn.value_or(false)) {
            restoreAccountSettings(*configuration, settings);
            if (self)
                self->setIsLoading(false);
            router->push(Route::make(Route::Kind::accountResetPasswordSuccess));
            co_return;
        }
        // The password did change: the listener is told so, and signs in again with it.
        if (self) {
            self->setIsLoading(false);
            self->setSignInNotice(localized(kMessagePrefix + QStringLiteral("changed_sign_in_again")));
        }
    });
}

void AccountResetPasswordViewModel::signInAgain()
{
    setSignInNotice(QString());
    SessionManager *session = &m_session;
    Router *router = &m_router;
    platform::spawn([session, router]() -> QCoro::Task<> {
        co_await session->signOut();
        router->popToRoot();
        router->push(Route::make(Route::Kind::welcome));
    });
}

} // namespace sv
