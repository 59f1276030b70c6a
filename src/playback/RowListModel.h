#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

#include <span>
#include <utility>

namespace sv {

// One role of a row type: its number (an enumerator from Qt::UserRole + 1 on) and the name QML reads.
template<typename Role>
struct RoleName {
    Role role;
    const char *name;
};

// What QML and generic readers see of every list model: named roles and a count. The rows themselves
// are typed; see TypedRowListModel.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }

    int count() const { return rowCount(); }
    // The role number of a role name; -1 for a name the model does not have.
    int role(const QByteArray &name) const;
    // The value of `roleName` in row `row`; invalid outside the list.
    QVariant value(int row, const QByteArray &roleName) const;

Q_SIGNALS:
    void countChanged();

protected:
    RowListModel(QHash<int, QByteArray> roleNames, QObject *parent);

private:
    QHash<int, QByteArray> m_roleNames;
};

// A list model of rows of type `Row`, published from state that is read again whole after each change.
// Each new list of rows is compared with the one shown, and only the difference is told: the changed
// middle of the list as rows removed and inserted, and for every other row whose values changed one
// dataChanged with the roles that did. A view keeps every delegate whose row stayed; nothing resets
// the model.
//
// `Row` is a value type with
//   enum class Role { ... = Qt::UserRole + 1, ... };
//   static constexpr RoleName<Role> roles[] = {{Role::..., "name"}, ...};
//   QVariant value(Role role) const;   // what QML reads under that role
//   key() const;                       // the row's identity: rows with equal keys are the same row
//   operator==
template<typename Row>
class TypedRowListModel final : public RowListModel {
public:
    using Role = typename Row::Role;

    explicit TypedRowListModel(QObject *parent = nullptr) : RowListModel(namesOf(), parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
            || !roleNames().contains(role))
            return {};
        return m_rows.at(index.row()).value(Role(role));
    }

    const QList<Row> &rows() const { return m_rows; }

    // Shows `rows`, telling only what differs from the rows shown now.
    void setRows(QList<Row> rows)
    {
        const qsizetype oldSize = m_rows.size();
        const qsizetype newSize = rows.size();
        // The rows both lists begin and end with, by identity; what lies between them has changed.
        qsizetype prefix = 0;
        while (prefix < oldSize && prefix < newSize && m_rows.at(prefix).key() == rows.at(prefix).key())
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < oldSize - prefix && suffix < newSize - prefix
               && m_rows.at(oldSize - 1 - suffix).key() == rows.at(newSize - 1 - suffix).key())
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

private:
    static QHash<int, QByteArray> namesOf()
    {
        QHash<int, QByteArray> names;
        for (const auto &entry : std::span(Row::roles))
            names.insert(int(entry.role), QByteArray(entry.name));
        return names;
    }

    void updateRow(qsizetype at, Row row)
    {
        Row &shown = m_rows[at];
        if (shown == row)
            return;
        QList<int> changed;
        for (const auto &entry : std::span(Row::roles))
            if (shown.value(entry.role) != row.value(entry.role))
                changed.append(int(entry.role));
        shown = std::move(row);
        if (!changed.isEmpty()) {
            const QModelIndex i = index(int(at));
            Q_EMIT dataChanged(i, i, changed);
        }
    }

    QList<Row> m_rows;
};

} // namespace sv
