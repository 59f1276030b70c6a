// The list model the managers publish their lists through: a new list tells only its difference from
// the shown one (rows removed and inserted in the changed middle, dataChanged of changed rows with the
// changed roles), never a reset, and stays consistent for views (QAbstractItemModelTester).
#include "ModelRecorder.h"

#include "playback/RowListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace sv;

namespace {

using Rows = QList<RowListModel::Row>;

// Rows keyed by their name, with one value.
Rows rows(std::initializer_list<std::pair<const char *, int>> list)
{
    Rows result;
    for (const auto &[name, value] : list)
        result.append(RowListModel::Row{QString::fromLatin1(name), {QString::fromLatin1(name), value}});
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
    RowListModel model({"name", "value"});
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
