#include "account/AccountDeleteViewModel.h"

#include "account/AccountAnswers.h"
#include "appcore/Router.h"
#include "auth/AuthenticationManager.h"
#include "designsystem/kit/Localization.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "services/repository/SonvaleRepository.h"

#include <QPointer>

namespace sv {

AccountDeleteViewModel::AccountDeleteViewModel(QObject *parent)
    : AccountDeleteViewModel(ScreenServices::installed(), parent)
{
}

AccountDeleteViewModel::AccountDeleteViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_router(platform::required(services.router, "the router")),
      m_sonvale(platform::required(services.repository, "the backend")),
      m_auth(platform::required(services.auth, "the sign-in service"))
{
}

bool AccountDeleteViewModel::isConfirmation(const QString &text)
{
    return text.toLower() == QLatin1String("delete");
}

void AccountDeleteViewModel::setDeleteText(const QString &text)
{
    if (m_deleteText == text)
        return;
    m_deleteText = text;
    Q_EMIT deleteTextChanged();
}

void AccountDeleteViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AccountDeleteViewModel::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void AccountDeleteViewModel::deleteAccount()
{
    if (m_isLoading || !isConfirmed())
        return;
    setIsLoading(true);
    setError(QString());
    // The request runs to its end when the listener leaves the screen: the repository, the identity
    // service and the router belong to the application.
    SonvaleRepository *sonvale = &m_sonvale;
    AuthenticationManager *auth = &m_auth;
    Router *router = &m_router;
    QPointer<AccountDeleteViewModel> self(this);
    platform::spawn([sonvale, auth, router, self]() -> QCoro::Task<> {
        const auto answer = co_await sonvale->deleteUser();
        if (!account::accepted(answer)) {
            if (self) {
                self->setIsLoading(false);
                self->setError(localized(QStringLiteral("error:generic")));
            }
            co_return;
        }
        if (self)
            self->setIsLoading(false);
        // The deleted account's tokens go too, and with them the stored account settings.
        co_await auth->signOut();
        router->popToRoot();
        router->push(Route::make(Route::Kind::welcome));
    });
}

} // namespace sv
