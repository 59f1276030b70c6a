#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

namespace sv {

// A list model published from state that is read again whole after each change. Each new list of rows
// is compared with the one shown, and only the difference is told: the changed middle of the list as
// rows removed and inserted, and for every other row whose values changed one dataChanged with the
// roles that did. A view keeps every delegate whose row stayed; nothing resets the model.
class RowListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QVariant key;           // the row's identity: rows with equal keys are the same row
        QList<QVariant> values; // one value for each role, in the order of the role names

        friend bool operator==(const Row &, const Row &) = default;
    };

    // Roles are numbered from Qt::UserRole + 1 in the order of `roleNames`.
    explicit RowListModel(const QList<QByteArray> &roleNames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    // The role number of a role name; -1 for a name the model does not have.
    int role(const QByteArray &name) const;
    // The value of `roleName` in row `row`; invalid outside the list.
    QVariant value(int row, const QByteArray &roleName) const;

    // Shows `rows`, telling only what differs from the rows shown now.
    void setRows(QList<Row> rows);

Q_SIGNALS:
    void countChanged();

private:
    void updateRow(qsizetype at, Row row);

    QList<QByteArray> m_roleNames;
    QList<Row> m_rows;
};

} // namespace sv
