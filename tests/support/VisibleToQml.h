#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace sv::test {

// Every text QML can read of a value: maps and lists opened down to their leaves, the maps' keys too.
inline void collectVisible(const QVariant &value, QStringList &texts)
{
    if (value.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            texts << it.key();
            collectVisible(it.value(), texts);
        }
    } else if (value.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            collectVisible(item, texts);
    } else {
        texts << value.toString();
    }
}

} // namespace sv::test
