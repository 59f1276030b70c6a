#pragma once

// The input fields of the forms: a field holds the typed text, whether it passes its rules, whether
// the listener has changed it yet and the message shown under the input. A form owns its fields; a
// repeat field names the field it must equal and is checked again whenever that one changes.
// QML hands each edit in (`edit`) and reads back whether the field passes and its message; the text
// stays in C++. `ReadableFormField` is the same field for a text the screen also shows back.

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
    Q_PROPERTY(bool isValid READ isValid NOTIFY isValidChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    explicit FormField(QList<ValidationRule> rules, QObject *parent = nullptr);

    // The standard rule lists, each message in the current language: an e-mail address; a password
    // (8 characters, a digit, an upper-case and a lower-case letter, checked in that order); a code of
    // six characters; the repeat of `original`.
    static QList<ValidationRule> emailRules();
    static QList<ValidationRule> passwordRules();
    static QList<ValidationRule> codeRules();
    static QList<ValidationRule> repeatRules(FormField *original);

    const QString &value() const { return m_value; }
    // Stores the text, marks the field dirty on its first change, validates it, then validates again
    // every field whose rule says it must equal this one.
    void setValue(const QString &value);
    // The listener typed `text`.
    Q_INVOKABLE void edit(const QString &text) { setValue(text); }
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

// A field whose text QML reads and writes (`value`), for a form that shows a text back.
class ReadableFormField : public sv::FormField {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Fields belong to their form")
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
public:
    using FormField::FormField;
};

} // namespace sv
