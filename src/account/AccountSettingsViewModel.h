#pragma once

// The account settings list and the password-changed screen: where their rows and button lead.

#include "appcore/ScreenServices.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sv {

class Router;

class AccountSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AccountSettingsViewModel(QObject *parent = nullptr);
    explicit AccountSettingsViewModel(const ScreenServices &services, QObject *parent = nullptr);

    Q_INVOKABLE void showChangePassword();
    Q_INVOKABLE void showDeleteAccount();
    // Back to the account settings list, dropping the screens above it; nothing when it is not on the
    // stack.
    Q_INVOKABLE void backToSettings();

private:
    Router &m_router;
};

} // namespace sv
