#include "onboarding/OnboardingModels.h"

#include "designsystem/kit/Localization.h"

namespace sv {

std::optional<OnboardingPage> onboardingPage(int rawValue)
{
    switch (rawValue) {
    case 0: return OnboardingPage::list;
    case 1: return OnboardingPage::dot;
    case 2: return OnboardingPage::square;
    default: return std::nullopt;
    }
}

namespace onboarding {

const QList<OnboardingWizardRowType> &allRowTypes()
{
    using T = OnboardingWizardRowType;
    static const QList<T> all{T::coder, T::designer, T::therapist, T::wellness, T::student, T::other};
    return all;
}

QString rawValue(OnboardingWizardRowType type)
{
    switch (type) {
    case OnboardingWizardRowType::coder: return QStringLiteral("coder");
    case OnboardingWizardRowType::designer: return QStringLiteral("designer");
    case OnboardingWizardRowType::therapist: return QStringLiteral("therapist");
    case OnboardingWizardRowType::wellness: return QStringLiteral("wellness");
    case OnboardingWizardRowType::student: return QStringLiteral("student");
    case OnboardingWizardRowType::other: return QStringLiteral("other");
    }
    return {};
}

std::optional<OnboardingWizardRowType> rowType(const QString &raw)
{
    for (auto type : allRowTypes())
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString title(OnboardingWizardRowType type) { return localized(QStringLiteral("onboarding:") + rawValue(type)); }

QString subtitle(OnboardingWizardRowType type)
{
    return localized(QStringLiteral("onboarding:") + rawValue(type) + QStringLiteral(":subtitle"));
}

QString imageName(OnboardingWizardRowType type) { return rawValue(type) + QStringLiteral("Image"); }

} // namespace onboarding

namespace {

QVariant optionalBool(const std::optional<bool> &value) { return value ? QVariant(*value) : QVariant(); }

} // namespace

QVariant OnboardingListRow::value(Role role) const
{
    switch (role) {
    case Role::RowType: return rowType;
    case Role::Title: return title;
    case Role::Image: return image;
    case Role::IsSelected: return optionalBool(isSelected);
    }
    return {};
}

QVariant OnboardingSquareRow::value(Role role) const
{
    switch (role) {
    case Role::SquareId: return squareId;
    case Role::Title: return title;
    case Role::Color: return color;
    case Role::IsSelected: return optionalBool(isSelected);
    }
    return {};
}

} // namespace sv
