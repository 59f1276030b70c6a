#pragma once

// The fields of the signed-out forms, on the shared form field and its rules.

#include "designsystem/FormField.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sv {

// The fields of one signed-out form. Which of them exist depends on the form; the others are null.
class AuthForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Forms belong to their view model")
    Q_PROPERTY(sv::ReadableFormField *email READ email CONSTANT)
    Q_PROPERTY(sv::ReadableFormField *password READ password CONSTANT)
    Q_PROPERTY(sv::ReadableFormField *code READ code CONSTANT)
    Q_PROPERTY(sv::ReadableFormField *password1 READ password1 CONSTANT)
    Q_PROPERTY(sv::ReadableFormField *password2 READ password2 CONSTANT)
public:
    // The rule lists of these forms: the shared ones.
    static QList<ValidationRule> emailRules() { return FormField::emailRules(); }
    static QList<ValidationRule> passwordRules() { return FormField::passwordRules(); }
    static QList<ValidationRule> codeRules() { return FormField::codeRules(); }
    static QList<ValidationRule> repeatRules(FormField *newPassword) { return FormField::repeatRules(newPassword); }

    enum class Kind { signIn, signUp, resetPassword, codeVerification, newPassword };
    explicit AuthForm(Kind kind, QObject *parent = nullptr);

    ReadableFormField *email() const { return m_email; }
    ReadableFormField *password() const { return m_password; }
    ReadableFormField *code() const { return m_code; }
    ReadableFormField *password1() const { return m_password1; }
    ReadableFormField *password2() const { return m_password2; }

private:
    ReadableFormField *m_email = nullptr;
    ReadableFormField *m_password = nullptr;
    ReadableFormField *m_code = nullptr;
    ReadableFormField *m_password1 = nullptr;
    ReadableFormField *m_password2 = nullptr;
};

} // namespace sv
