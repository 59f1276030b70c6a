#pragma once

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QString>

#include <optional>

namespace sv {

// The string tables of the application: one JSON object of key -> text per language, in
// "<dir>/<language>.json" ("en.json" is the base language). `localized` gives the text of the current
// language, else the English text, else the key itself; a translation equal to its key also falls back
// to English. Tables are read on first use; lookups may come from any thread.
class Localization {
public:
    // Tables in `dir`; the current language is the system's until setLanguage is called.
    explicit Localization(QString dir);

    // The root's tables (see platform/Installed.h for code that runs without a root).
    static Localization &shared();
    // The data folder's "strings" folder.
    static QString defaultDirectory();

    // A language tag such as "en", "de" or "pt-BR"; an empty tag returns to the system's language.
    void setLanguage(const QString &language);
    QString language() const;

    QString localized(const QString &key) const;

private:
    using Table = QHash<QString, QString>;
    // The table of `language` ("pt-BR" falls back to "pt"); absent when no file holds it.
    const Table *table(const QString &language) const;

    QString m_dir;
    QString m_language;
    mutable QMutex m_mutex;
    mutable QHash<QString, std::optional<Table>> m_tables;
};

// The text of `key` in the shared tables.
QString localized(const QString &key);

} // namespace sv
