#pragma once

// Changing the password of the signed-in listener: the current password, the new one and its repeat,
// each checked as it is typed; the backend changes it, then the listener is signed out and in again
// with the new password and the password-changed screen follows. Typed passwords stay in C++: QML
// hands each edit in and reads back only whether the field passes and its message.

#include "appcore/ScreenServices.h"
#include "designsystem/FormField.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sv {

class AuthenticationManager;
class ConfigurationService;
class Router;
class SessionManager;
class SonvaleRepository;

// The account's password inputs are the shared form fields.
using PasswordField = FormField;

class AccountResetPasswordFormValidation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The form belongs to its view model")
    Q_PROPERTY(sv::FormField *oldPassword READ oldPassword CONSTANT)
    Q_PROPERTY(sv::FormField *newPassword1 READ newPassword1 CONSTANT)
    Q_PROPERTY(sv::FormField *newPassword2 READ newPassword2 CONSTANT)
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
public:
    explicit AccountResetPasswordFormValidation(QObject *parent = nullptr);

    FormField *oldPassword() const { return m_oldPassword; }
    FormField *newPassword1() const { return m_newPassword1; }
    FormField *newPassword2() const { return m_newPassword2; }
    bool isValid() const;

Q_SIGNALS:
    void isValidChanged();

private:
    FormField *m_oldPassword;
    FormField *m_newPassword1;
    FormField *m_newPassword2;
};

class AccountResetPasswordViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sv::AccountResetPasswordFormValidation *form READ form CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Set when the backend took the new password but signing in with it failed: the listener is told
    // and signs in again from the welcome screen.
    Q_PROPERTY(QString signInNotice READ signInNotice NOTIFY signInNoticeChanged)
public:
    explicit AccountResetPasswordViewModel(QObject *parent = nullptr);
    explicit AccountResetPasswordViewModel(const ScreenServices &services, QObject *parent = nullptr);

    AccountResetPasswordFormValidation *form() const { return m_form; }
    bool isLoading() const { return m_isLoading; }
    const QString &error() const { return m_error; }
    const QString &signInNotice() const { return m_signInNotice; }

    // Saves the new password; a second press while a change runs does nothing.
    Q_INVOKABLE void changePassword();
    // The notice's button: the session ends as a sign-out does and the welcome screen opens.
    Q_INVOKABLE void signInAgain();

Q_SIGNALS:
    void isLoadingChanged();
    void errorChanged();
    void signInNoticeChanged();

private:
    void setIsLoading(bool value);
    void setError(const QString &value);
    void setSignInNotice(const QString &value);

    AuthenticationManager &m_auth;
    Router &m_router;
    SonvaleRepository &m_sonvale;
    ConfigurationService &m_configuration;
    SessionManager &m_session;
    AccountResetPasswordFormValidation *m_form;
    bool m_isLoading = false;
    QString m_error;
    QString m_signInNotice;
};

} // namespace sv
