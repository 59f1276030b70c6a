#include "designsystem/kit/Localization.h"

#include "platform/Installed.h"
#include "platform/Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace sv {

namespace {

const QString base = QStringLiteral("en");

QString systemLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? base : languages.first();
}

} // namespace

Localization::Localization(QString dir) : m_dir(std::move(dir)) {}

Localization &Localization::shared()
{
    return platform::installedOrDefault<Localization>([] {
        static Localization instance(defaultDirectory());
        return &instance;
    });
}

QString Localization::defaultDirectory() { return platform::Paths::resourceDir() + QStringLiteral("/strings"); }

void Localization::setLanguage(const QString &language)
{
    QMutexLocker lock(&m_mutex);
    m_language = language;
}

QString Localization::language() const
{
    QMutexLocker lock(&m_mutex);
    return m_language.isEmpty() ? systemLanguage() : m_language;
}

const Localization::Table *Localization::table(const QString &language) const
{
    // Called with the mutex held.
    QString tag = language;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    QStringList candidates{tag};
    if (const qsizetype dash = tag.indexOf(QLatin1Char('-')); dash > 0)
        candidates << tag.left(dash);
    for (const QString &candidate : candidates) {
        // Only plain tags name a file.
        if (candidate.isEmpty() || !platform::Paths::isPlainName(candidate + QStringLiteral(".json")))
            continue;
        auto it = m_tables.find(candidate);
        if (it == m_tables.end()) {
            std::optional<Table> loaded;
            QFile file(m_dir + QLatin1Char('/') + candidate + QStringLiteral(".json"));
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
                if (doc.isObject()) {
                    Table entries;
                    const QJsonObject object = doc.object();
                    for (auto entry = object.begin(); entry != object.end(); ++entry) {
                        if (entry.value().isString())
                            entries.insert(entry.key(), entry.value().toString());
                    }
                    loaded = std::move(entries);
                }
            }
            it = m_tables.insert(candidate, std::move(loaded));
        }
        if (it->has_value())
            return &**it;
    }
    return nullptr;
}

QString Localization::localized(const QString &key) const
{
    const QString current = language();
    QMutexLocker lock(&m_mutex);
    // The current language's text, or the key itself when it has none.
    QString result = key;
    if (const Table *own = table(current))
        result = own->value(key, key);
    if (result != key)
        return result;
    // Then English, and the key when English lacks it too.
    if (const Table *english = table(base))
        return english->value(key, key);
    return key;
}

QString localized(const QString &key) { return Localization::shared().localized(key); }

} // namespace sv
