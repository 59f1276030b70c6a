/*
 * Turns the account settings rows and the password-changed button into moves on the application's
 * shared router: two calls push a screen, the third pops back to the settings list, and the router
 * reference is the only state held.
 */
#include "account/AccountSettingsViewModel.h"

#include "appcore/Router.h"

namespace sv {

AccountSettingsViewModel::AccountSettingsViewModel(QObject *parent)
    : AccountSettingsViewModel(ScreenServices::installed(), parent)
{
}

AccountSettingsViewModel::AccountSettingsViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent), m_router(platform::required(services.router, "the router"))
{
}

void AccountSettingsViewModel::showChangePassword() { m_router.push(Route::make(Route::Kind::accountResetPassword)); }

void AccountSettingsViewModel::showDeleteAccount() { m_router.push(Route::make(Route::Kind::accountDelete)); }

void AccountSettingsViewModel::backToSettings() { m_router.popTo(Route::make(Route::Kind::accountSettings)); }

} // namespace sv
