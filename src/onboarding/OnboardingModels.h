#pragma once

#include "playback/RowListModel.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace sv {

// The wizard's three pages, in the order they are shown.
enum class OnboardingPage : std::uint8_t { list = 0, dot = 1, square = 2 };

std::optional<OnboardingPage> onboardingPage(int rawValue);

// The professions of the first page, in the order of their rows.
enum class OnboardingWizardRowType { coder, designer, therapist, wellness, student, other };

namespace onboarding {

const QList<OnboardingWizardRowType> &allRowTypes();
QString rawValue(OnboardingWizardRowType type);
std::optional<OnboardingWizardRowType> rowType(const QString &rawValue);
// The localised title and subtitle of a profession.
QString title(OnboardingWizardRowType type);
QString subtitle(OnboardingWizardRowType type);
// The card's illustration among the pictures ("coderImage", ...).
QString imageName(OnboardingWizardRowType type);

} // namespace onboarding

// One row of the profession list. `isSelected` is absent while no profession is chosen; once one is,
// true for its row and false for the others.
struct OnboardingWizardItem {
    OnboardingWizardRowType rowType = OnboardingWizardRowType::coder;
    std::optional<bool> isSelected;

    // The row's identity: its localised title.
    QString id() const { return onboarding::title(rowType); }
    friend bool operator==(const OnboardingWizardItem &, const OnboardingWizardItem &) = default;
};

// One sound square: its number as text, whether it is the chosen one, its colour and its id (1 to 4).
struct OnboardingSquareItem {
    QString title;
    std::optional<bool> isSelected;
    QColor color;
    qint64 id = 0;

    friend bool operator==(const OnboardingSquareItem &, const OnboardingSquareItem &) = default;
};

// A card of the profession list as the first page shows it; "isSelected" is undefined while no
// profession is chosen.
struct OnboardingListRow {
    enum class Role { RowType = Qt::UserRole + 1, Title, Image, IsSelected };
    static constexpr RoleName<Role> roles[] = {
        {Role::RowType, "rowType"}, {Role::Title, "title"}, {Role::Image, "image"}, {Role::IsSelected, "isSelected"}};

    QString rowType; // the profession's raw value
    QString title;
    QString image;
    std::optional<bool> isSelected;

    const QString &key() const { return rowType; }
    QVariant value(Role role) const;
    friend bool operator==(const OnboardingListRow &, const OnboardingListRow &) = default;
};

// A sound square as the third page shows it; "isSelected" is undefined until one is chosen.
struct OnboardingSquareRow {
    enum class Role { SquareId = Qt::UserRole + 1, Title, Color, IsSelected };
    static constexpr RoleName<Role> roles[] = {
        {Role::SquareId, "squareId"}, {Role::Title, "title"}, {Role::Color, "color"}, {Role::IsSelected, "isSelected"}};

    qint64 squareId = 0;
    QString title;
    QColor color;
    std::optional<bool> isSelected;

    qint64 key() const { return squareId; }
    QVariant value(Role role) const;
    friend bool operator==(const OnboardingSquareRow &, const OnboardingSquareRow &) = default;
};

} // namespace sv
