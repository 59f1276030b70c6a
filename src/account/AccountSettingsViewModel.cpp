#include "account/AccountSettingsViewModel.h"

#include "appcore/Router.h"

namespace sv {

AccountSettingsViewModel::AccountSettingsViewModel(QObject *parent) : QObject(parent), m_router(Router::shared()) {}

void AccountSettingsViewModel::showChangePassword() { m_router.push(Route::make(Route::Kind::accountResetPassword)); }

void AccountSettingsViewModel::showDeleteAccount() { m_router.push(Route::make(Route::Kind::accountDelete)); }

void AccountSettingsViewModel::backToSettings() { m_router.popTo(Route::make(Route::Kind::accountSettings)); }

} // namespace sv
