#include "playback/RowListModel.h"

#include <algorithm>

namespace sv {

RowListModel::RowListModel(const QList<QByteArray> &roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(roleNames)
{
}

int RowListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype column = role - (Qt::UserRole + 1);
    const Row &row = m_rows.at(index.row());
    if (column < 0 || column >= row.values.size())
        return {};
    return row.values.at(column);
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype k = 0; k < m_roleNames.size(); ++k)
        names.insert(Qt::UserRole + 1 + int(k), m_roleNames.at(k));
    return names;
}

int RowListModel::role(const QByteArray &name) const
{
    const qsizetype k = m_roleNames.indexOf(name);
    return k < 0 ? -1 : Qt::UserRole + 1 + int(k);
}

QVariant RowListModel::value(int row, const QByteArray &roleName) const
{
    if (row < 0 || row >= count())
        return {};
    return data(index(row), role(roleName));
}

void RowListModel::updateRow(qsizetype at, Row row)
{
    Row &shown = m_rows[at];
    QList<int> changed;
    const qsizetype n = std::max(shown.values.size(), row.values.size());
    for (qsizetype k = 0; k < n; ++k)
        if (shown.values.value(k) != row.values.value(k))
            changed.append(Qt::UserRole + 1 + int(k));
    shown = std::move(row);
    if (!changed.isEmpty()) {
        const QModelIndex i = index(int(at));
        Q_EMIT dataChanged(i, i, changed);
    }
}

void RowListModel::setRows(QList<Row> rows)
{
    const qsizetype oldSize = m_rows.size();
    const qsizetype newSize = rows.size();
    // The rows both lists begin and end with, by identity; what lies between them has changed.
    qsizetype prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_rows.at(prefix).key == rows.at(prefix).key)
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix
           && m_rows.at(oldSize - 1 - suffix).key == rows.at(newSize - 1 - suffix).key)
        ++suffix;

    // Values of the rows that stay, at their present places.
    for (qsizetype k = 0; k < prefix; ++k)
        updateRow(k, std::move(rows[k]));
    for (qsizetype k = 0; k < suffix; ++k)
        updateRow(oldSize - 1 - k, std::move(rows[newSize - 1 - k]));

    // The middle: the old rows go, the new ones come.
    if (oldSize - suffix > prefix) {
        beginRemoveRows({}, int(prefix), int(oldSize - suffix - 1));
        m_rows.remove(prefix, oldSize - suffix - prefix);
        endRemoveRows();
    }
    if (newSize - suffix > prefix) {
        beginInsertRows({}, int(prefix), int(newSize - suffix - 1));
        m_rows.insert(prefix, newSize - suffix - prefix, Row{});
        for (qsizetype k = prefix; k < newSize - suffix; ++k)
            m_rows[k] = std::move(rows[k]);
        endInsertRows();
    }
    if (m_rows.size() != oldSize)
        Q_EMIT countChanged();
}

} // namespace sv
