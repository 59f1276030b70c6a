#include "signin/AuthForm.h"

namespace sv {

AuthForm::AuthForm(Kind kind, QObject *parent) : QObject(parent)
{
    switch (kind) {
    case Kind::signIn:
    case Kind::signUp:
        m_email = new ReadableFormField(FormField::emailRules(), this);
        m_password = new ReadableFormField(FormField::passwordRules(), this);
        break;
    case Kind::resetPassword:
        m_email = new ReadableFormField(FormField::emailRules(), this);
        break;
    case Kind::codeVerification:
        m_code = new ReadableFormField(FormField::codeRules(), this);
        [[fallthrough]];
    case Kind::newPassword:
        m_password1 = new ReadableFormField(FormField::passwordRules(), this);
        m_password2 = new ReadableFormField(FormField::repeatRules(m_password1), this);
        break;
    }
}

} // namespace sv
