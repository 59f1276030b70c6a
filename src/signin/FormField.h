#pragma once

// The input fields of the signed-out forms: a field holds the typed text, whether it passes its rules,
// whether the listener has changed it yet and the message shown under the input. A form owns its
// fields; a repeat field names the field it must equal and is checked again whenever that one changes.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace sv {

class FormField;

// One rule a field's text must pass, with the message shown when it does not.
struct ValidationRule {
    enum class Kind { isEmail, min, max, match, equals };

    static ValidationRule isEmail(QString message);
    static ValidationRule min(qint64 limit, QString message);
    static ValidationRule max(qint64 limit, QString message);
    static ValidationRule match(QString pattern, QString message);
    static ValidationRule equals(FormField *other, QString message);

    // The rule's message when `value` fails it; nothing when it passes.
    std::optional<QString> check(const QString &value) const;

    Kind kind = Kind::min;
    qint64 limit = 0;
    QString pattern{};
    QPointer<FormField> other{};
    QString message{};

    static inline const QString kEmailPattern = QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}");
};

// Canonically equivalent Unicode texts compare equal.
bool sameText(const QString &a, const QString &b);

class FormField : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Fields belong to their form")
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    explicit FormField(QList<ValidationRule> rules, QObject *parent = nullptr);

    const QString &value() const { return m_value; }
    // Stores the text, marks the field dirty on its first change, validates it, then validates again
    // every field whose rule says it must equal this one.
    void setValue(const QString &value);
    bool isValid() const { return m_isValid; }
    bool isDirty() const { return m_isDirty; }
    const QString &message() const { return m_message; }
    const QList<ValidationRule> &validationRules() const { return m_rules; }

    Q_INVOKABLE void validate();

Q_SIGNALS:
    void valueChanged();
    void isValidChanged();
    void isDirtyChanged();
    void messageChanged();

private:
    void addDependant(FormField *field);

    QList<ValidationRule> m_rules;
    QList<QPointer<FormField>> m_dependants;
    QString m_value;
    QString m_previousValue;
    QString m_message;
    bool m_isValid = false;
    bool m_isDirty = false;
};

// The fields of one signed-out form. Which of them exist depends on the form; the others are null.
class AuthForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Forms belong to their view model")
    Q_PROPERTY(sv::FormField *email READ email CONSTANT)
    Q_PROPERTY(sv::FormField *password READ password CONSTANT)
    Q_PROPERTY(sv::FormField *code READ code CONSTANT)
    Q_PROPERTY(sv::FormField *password1 READ password1 CONSTANT)
    Q_PROPERTY(sv::FormField *password2 READ password2 CONSTANT)
public:
    // The standard rule lists; messages are looked up when the form is built.
    static QList<ValidationRule> emailRules();
    static QList<ValidationRule> passwordRules();
    static QList<ValidationRule> codeRules();
    static QList<ValidationRule> repeatRules(FormField *newPassword);

    enum class Kind { signIn, signUp, resetPassword, codeVerification, newPassword };
    explicit AuthForm(Kind kind, QObject *parent = nullptr);

    FormField *email() const { return m_email; }
    FormField *password() const { return m_password; }
    FormField *code() const { return m_code; }
    FormField *password1() const { return m_password1; }
    FormField *password2() const { return m_password2; }

private:
    FormField *m_email = nullptr;
    FormField *m_password = nullptr;
    FormField *m_code = nullptr;
    FormField *m_password1 = nullptr;
    FormField *m_password2 = nullptr;
};

} // namespace sv
