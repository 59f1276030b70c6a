#pragma once

// Changing the password of the signed-in listener: the current password, the new one and its repeat,
// each checked as it is typed; the backend changes it, then the listener is signed out and in again
// with the new password and the password-changed screen follows. Typed passwords stay in C++: QML
// hands each edit in and reads back only whether the field passes and its message.

#include "appcore/ScreenServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace sv {

class AuthenticationManager;
class ConfigurationService;
class Router;
class SessionManager;
class SonvaleRepository;

// One password input's state. The text itself is readable from C++ only.
class PasswordField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Fields belong to their form")
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    struct Rule {
        std::function<bool(const QString &)> passes;
        QString message;
    };

    explicit PasswordField(QList<Rule> rules, QObject *parent = nullptr);

    // The four rules of a password (8 characters, a digit, an upper-case and a lower-case letter),
    // each with its message as the current language gives it now.
    static QList<Rule> passwordRules();
    // Equal to `other`'s text; the field holding it is named to `other` with addDependant.
    static Rule equals(PasswordField *other, QString message);
    // `field` is checked again whenever this field changes.
    void addDependant(PasswordField *field);

    const QString &value() const { return m_value; }
    bool isValid() const { return m_isValid; }
    bool isDirty() const { return m_isDirty; }
    const QString &message() const { return m_message; }

    // The listener typed: stores the text, marks the field changed, checks it (the first failing
    // rule's message shows) and checks again the fields that must equal it.
    Q_INVOKABLE void edit(const QString &text);

Q_SIGNALS:
    void isValidChanged();
    void isDirtyChanged();
    void messageChanged();

private:
    void validate();

    QList<Rule> m_rules;
    QList<QPointer<PasswordField>> m_dependants;
    QString m_value;
    QString m_message;
    bool m_isValid = false;
    bool m_isDirty = false;
};

class AccountResetPasswordFormValidation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The form belongs to its view model")
    Q_PROPERTY(sv::PasswordField *oldPassword READ oldPassword CONSTANT)
    Q_PROPERTY(sv::PasswordField *newPassword1 READ newPassword1 CONSTANT)
    Q_PROPERTY(sv::PasswordField *newPassword2 READ newPassword2 CONSTANT)
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
public:
    explicit AccountResetPasswordFormValidation(QObject *parent = nullptr);

    PasswordField *oldPassword() const { return m_oldPassword; }
    PasswordField *newPassword1() const { return m_newPassword1; }
    PasswordField *newPassword2() const { return m_newPassword2; }
    bool isValid() const;

Q_SIGNALS:
    void isValidChanged();

private:
    PasswordField *m_oldPassword;
    PasswordField *m_newPassword1;
    PasswordField *m_newPassword2;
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
