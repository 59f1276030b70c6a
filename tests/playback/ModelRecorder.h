#pragma once

#include <QAbstractItemModel>
#include <QStringList>

#include <utility>

namespace sv::test {

// Every structural and data signal a list model sends, as text: "insert 0-2", "remove 1-1",
// "data 3-3 isSelected,isFavorite", "reset".
class ModelRecorder {
public:
    explicit ModelRecorder(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex &, int first, int last) {
            m_log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex &, int first, int last) {
            m_log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { m_log << QStringLiteral("move"); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, &model](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             QStringList names;
                             for (const int role : roles)
                                 names << QString::fromLatin1(model.roleNames().value(role));
                             m_log << QStringLiteral("data %1-%2 %3").arg(from.row()).arg(to.row()).arg(names.join(u','));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { m_log << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { m_log << QStringLiteral("layout"); });
    }

    // What was told since the last call.
    QStringList take() { return std::exchange(m_log, {}); }

private:
    QStringList m_log;
};

} // namespace sv::test
