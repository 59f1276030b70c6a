// The list model the managers publish their lists through: a new list tells only its difference from
// the shown one (rows removed and inserted in the changed middle, dataChanged of changed rows with the
// changed roles), never a reset, and stays consistent for views (QAbstractItemModelTester).
#include "ModelRecorder.h"

#include "playback/RowListModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace sv;

namespace {

// A row keyed by its name, with one value.
struct NamedRow {
    enum class Role { Name = Qt::UserRole + 1, Value };
    static constexpr RoleName<Role> roles[] = {{Role::Name, "name"}, {Role::Value, "value"}};

    QString name;
    int number = 0;

    const QString &key() const { return name; }
    QVariant value(Role role) const { return role == Role::Name ? QVariant(name) : QVariant(number); }
    friend bool operator==(const NamedRow &, const NamedRow &) = default;
};

using Rows = QList<NamedRow>;

Rows rows(std::initializer_list<std::pair<const char *, int>> list)
{
    Rows result;
    for (const auto &[name, value] : list)
        result.append(NamedRow{QString::fromLatin1(name), value});
    return result;
}

QStringList names(const RowListModel &model)
{
    QStringList result;
    for (int k = 0; k < model.rowCount(); ++k)
        result.append(model.value(k, "name").toString());
    return result;
}

} // namespace

TEST(RowListModel, TellsOnlyTheDifference)
{
    TypedRowListModel<NamedRow> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    test::ModelRecorder recorder(model);
    QSignalSpy counts(&model, &RowListModel::countChanged);

    struct Step {
        const char *what;
        Rows next;
        QStringList told;
    };
    const Step steps[] = {
        {"first rows", rows({{"a", 1}, {"b", 2}, {"c", 3}}), {QStringLiteral("insert 0-2")}},
        {"same rows", rows({{"a", 1}, {"b", 2}, {"c", 3}}), {}},
        {"one value", rows({{"a", 1}, {"b", 5}, {"c", 3}}), {QStringLiteral("data 1-1 value")}},
        {"two values", rows({{"a", 0}, {"b", 5}, {"c", 4}}),
         {QStringLiteral("data 0-0 value"), QStringLiteral("data 2-2 value")}},
        {"one appended", rows({{"a", 0}, {"b", 5}, {"c", 4}, {"d", 1}}), {QStringLiteral("insert 3-3")}},
        {"one removed in the middle", rows({{"a", 0}, {"c", 4}, {"d", 1}}), {QStringLiteral("remove 1-1")}},
        {"one inserted first, a value changed", rows({{"z", 9}, {"a", 0}, {"c", 4}, {"d", 2}}),
         {QStringLiteral("data 2-2 value"), QStringLiteral("insert 0-0")}}, // told at its place before the insert
        {"one replaced", rows({{"z", 9}, {"y", 0}, {"c", 4}, {"d", 2}}),
         {QStringLiteral("remove 1-1"), QStringLiteral("insert 1-1")}},
        {"all replaced", rows({{"p", 1}, {"q", 2}}), {QStringLiteral("remove 0-3"), QStringLiteral("insert 0-1")}},
        {"emptied", {}, {QStringLiteral("remove 0-1")}},
    };
    for (const Step &step : steps) {
        model.setRows(step.next);
        EXPECT_EQ(recorder.take(), step.told) << step.what;
        EXPECT_EQ(model.rows(), step.next) << step.what;
    }
    EXPECT_EQ(counts.count(), 6); // every step that changed the number of rows
    EXPECT_EQ(model.role("value"), Qt::UserRole + 2);
    EXPECT_EQ(model.role("none"), -1);
    EXPECT_FALSE(model.value(0, "name").isValid());
    model.setRows(rows({{"a", 1}}));
    EXPECT_EQ(names(model), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
}

namespace {

// A row whose values QVariant must still tell apart: a 64-bit id, a colour and a choice that is
// undefined until one is made.
struct ChoiceRow {
    enum class Role { Id = Qt::UserRole + 1, Color, IsSelected };
    static constexpr RoleName<Role> roles[] = {{Role::Id, "id"}, {Role::Color, "color"}, {Role::IsSelected, "isSelected"}};

    qint64 id = 0;
    QColor color;
    std::optional<bool> isSelected;

    qint64 key() const { return id; }
    QVariant value(Role role) const
    {
        switch (role) {
        case Role::Id: return id;
        case Role::Color: return color;
        case Role::IsSelected: return isSelected ? QVariant(*isSelected) : QVariant();
        }
        return {};
    }
    friend bool operator==(const ChoiceRow &, const ChoiceRow &) = default;
};

} // namespace

TEST(RowListModel, TellsEachChangedRoleByItsName)
{
    constexpr qint64 large = 5'000'000'101; // past 32 bits
    TypedRowListModel<ChoiceRow> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    test::ModelRecorder recorder(model);
    model.setRows({{large, Qt::red, std::nullopt}, {2, Qt::blue, std::nullopt}});
    EXPECT_EQ(recorder.take(), QStringList{QStringLiteral("insert 0-1")});

    struct Step {
        const char *what;
        QList<ChoiceRow> next;
        QStringList told;
    };
    const Step steps[] = {
        {"undefined becomes false and true",
         {{large, Qt::red, false}, {2, Qt::blue, true}},
         {QStringLiteral("data 0-0 isSelected"), QStringLiteral("data 1-1 isSelected")}},
        {"a colour and a choice", {{large, Qt::green, true}, {2, Qt::blue, true}}, {QStringLiteral("data 0-0 color,isSelected")}},
        {"false again undefined", {{large, Qt::green, true}, {2, Qt::blue, std::nullopt}}, {QStringLiteral("data 1-1 isSelected")}},
        {"an id one past the large one is another row",
         {{large + 1, Qt::green, true}, {2, Qt::blue, std::nullopt}},
         {QStringLiteral("remove 0-0"), QStringLiteral("insert 0-0")}},
    };
    for (const Step &step : steps) {
        model.setRows(step.next);
        EXPECT_EQ(recorder.take(), step.told) << step.what;
        EXPECT_EQ(model.rows(), step.next) << step.what;
    }
    EXPECT_EQ(model.value(0, "id"), QVariant(large + 1));
    EXPECT_FALSE(model.value(1, "isSelected").isValid());
    EXPECT_EQ(model.roleNames().value(model.role("color")), QByteArray("color"));
}
