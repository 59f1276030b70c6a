#include "designsystem/FormField.h"

#include "designsystem/kit/Localization.h"
#include "designsystem/kit/TextUtils.h"

#include <QRegularExpression>

namespace sv {

namespace {

const QString kResetPrefix = QStringLiteral("side_menu:account_settings:reset_password:");

// The whole value must match. "." stops at every line terminator (CR, LF, NEL, the Unicode line and
// paragraph separators, ...), not at LF alone.
bool matchesWhole(const QString &pattern, const QString &value)
{
    const QRegularExpression re(QStringLiteral("(*ANY)") + QRegularExpression::anchoredPattern(pattern));
    return re.isValid() && re.match(value).hasMatch();
}

} // namespace

bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

ValidationRule ValidationRule::isEmail(QString message)
{
    return {.kind = Kind::isEmail, .message = std::move(message)};
}

ValidationRule ValidationRule::min(qint64 limit, QString message)
{
    return {.kind = Kind::min, .limit = limit, .message = std::move(message)};
}

ValidationRule ValidationRule::max(qint64 limit, QString message)
{
    return {.kind = Kind::max, .limit = limit, .message = std::move(message)};
}

ValidationRule ValidationRule::match(QString pattern, QString message)
{
    return {.kind = Kind::match, .pattern = std::move(pattern), .message = std::move(message)};
}

ValidationRule ValidationRule::equals(FormField *other, QString message)
{
    return {.kind = Kind::equals, .other = other, .message = std::move(message)};
}

std::optional<QString> ValidationRule::check(const QString &value) const
{
    bool passes = true;
    switch (kind) {
    case Kind::isEmail:
        passes = matchesWhole(kEmailPattern, value);
        break;
    case Kind::min:
        passes = characterCount(value) >= limit;
        break;
    case Kind::max:
        passes = characterCount(value) <= limit;
        break;
    case Kind::match:
        passes = matchesWhole(pattern, value);
        break;
    case Kind::equals:
        if (const FormField *field = other.data())
            passes = sameText(value, field->value());
        else
            passes = value.isEmpty();
        break;
    }
    if (passes)
        return std::nullopt;
    return message;
}

FormField::FormField(QList<ValidationRule> rules, QObject *parent) : QObject(parent), m_rules(std::move(rules))
{
    for (const auto &rule : std::as_const(m_rules)) {
        if (rule.kind == ValidationRule::Kind::equals && rule.other)
            rule.other->addDependant(this);
    }
}

void FormField::addDependant(FormField *field) { m_dependants.append(field); }

void FormField::setValue(const QString &value)
{
    const bool changed = m_value != value;
    m_value = value;
    if (changed)
        Q_EMIT valueChanged();
    if (!sameText(m_value, m_previousValue) && !m_isDirty) {
        m_isDirty = true;
        Q_EMIT isDirtyChanged();
    }
    m_previousValue = m_value;
    validate();
    // A repeat field that must equal this one is no longer known to match.
    for (const auto &dependant : std::as_const(m_dependants)) {
        if (dependant)
            dependant->validate();
    }
}

void FormField::validate()
{
    std::optional<QString> failure;
    for (const auto &rule : std::as_const(m_rules)) {
        failure = rule.check(m_value);
        if (failure)
            break;
    }
    const bool valid = !failure;
    QString message = m_message;
    if (failure) {
        if (m_isDirty)
            message = *failure;
    } else {
        message.clear();
    }
    if (valid != m_isValid) {
        m_isValid = valid;
        Q_EMIT isValidChanged();
    }
    if (message != m_message) {
        m_message = message;
        Q_EMIT messageChanged();
    }
}

QList<ValidationRule> FormField::emailRules()
{
    return {ValidationRule::isEmail(localized(QStringLiteral("error:valid_email")))};
}

QList<ValidationRule> FormField::passwordRules()
{
    return {
        ValidationRule::min(8, localized(kResetPrefix + QStringLiteral("needs_to_be_greater"))),
        ValidationRule::match(QStringLiteral(".*[0-9]+.*"), localized(kResetPrefix + QStringLiteral("need_a_number"))),
        ValidationRule::match(QStringLiteral(".*[A-Z]+.*"), localized(kResetPrefix + QStringLiteral("need_a_uppercase"))),
        ValidationRule::match(QStringLiteral(".*[a-z]+.*"), localized(kResetPrefix + QStringLiteral("need_a_lowercase"))),
    };
}

QList<ValidationRule> FormField::codeRules()
{
    return {ValidationRule::min(6, localized(kResetPrefix + QStringLiteral("needs_to_be_greater")))};
}

QList<ValidationRule> FormField::repeatRules(FormField *original)
{
    return {ValidationRule::equals(original, localized(kResetPrefix + QStringLiteral("password_do_not_match")))};
}

} // namespace sv
