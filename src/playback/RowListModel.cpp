#include "playback/RowListModel.h"

namespace sv {

RowListModel::RowListModel(QHash<int, QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames))
{
}

int RowListModel::role(const QByteArray &name) const
{
    for (auto it = m_roleNames.cbegin(); it != m_roleNames.cend(); ++it)
        if (it.value() == name)
            return it.key();
    return -1;
}

QVariant RowListModel::value(int row, const QByteArray &roleName) const
{
    if (row < 0 || row >= count())
        return {};
    return data(index(row), role(roleName));
}

} // namespace sv
