#include "platform/analytics/EventStore.h"

#include "platform/FileSafety.h"
#include "platform/Logger.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace sv::platform::analytics {

namespace {

const Logger &logger()
{
    static const Logger l("com.sonvale", "AnalyticsStore");
    return l;
}

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            logger().warning(QStringLiteral("Cannot prepare a statement: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bind(int index, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_stmt); }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

EventStore::~EventStore() { close(); }

bool EventStore::open(const QString &path)
{
    close();
    // The database and its journals are ours: a link planted at any of their names is removed (never
    // followed), and the database is made private before SQLite opens it; the journals take its mode.
    QString error;
    if (!makePrivateDir(QFileInfo(path).absolutePath(), &error) || !preparePrivateFile(path, &error)) {
        logger().warning(QStringLiteral("Cannot open the analytics queue: ") + error);
        return false;
    }
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (!removeLink(side) || (isRegularFile(side) && !preparePrivateFile(side, &error))) {
            logger().warning(QStringLiteral("Cannot open the analytics queue: ") + error);
            return false;
        }
    }
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                                   nullptr);
    if (rc != SQLITE_OK) {
        logger().warning(QStringLiteral("Cannot open the analytics queue: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")
        || !exec("CREATE TABLE IF NOT EXISTS queue (id INTEGER PRIMARY KEY AUTOINCREMENT, item TEXT NOT NULL)")
        || !exec("CREATE TABLE IF NOT EXISTS state (key TEXT PRIMARY KEY, value TEXT NOT NULL)")) {
        close();
        return false;
    }
    return true;
}

void EventStore::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool EventStore::exec(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        logger().warning(QStringLiteral("Analytics queue statement failed: %1").arg(QString::fromUtf8(error ? error : "")));
        sqlite3_free(error);
        return false;
    }
    return true;
}

int EventStore::append(const QByteArray &json, int capacity)
{
    if (!m_db)
        return -1;
    {
        Statement insert(m_db, "INSERT INTO queue (item) VALUES (?1)");
        if (!insert)
            return -1;
        insert.bind(1, json);
        if (insert.step() != SQLITE_DONE)
            return -1;
    }
    const int excess = count() - capacity;
    if (excess <= 0)
        return 0;
    Statement drop(m_db, "DELETE FROM queue WHERE id IN (SELECT id FROM queue ORDER BY id LIMIT ?1)");
    if (!drop)
        return 0;
    drop.bind(1, qint64(excess));
    return drop.step() == SQLITE_DONE ? excess : 0;
}

QList<EventStore::Item> EventStore::oldest(int limit) const
{
    QList<Item> items;
    if (!m_db)
        return items;
    Statement select(m_db, "SELECT id, item FROM queue ORDER BY id LIMIT ?1");
    if (!select)
        return items;
    select.bind(1, qint64(limit));
    while (select.step() == SQLITE_ROW) {
        Item item;
        item.id = sqlite3_column_int64(select.get(), 0);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 1));
        item.json = QByteArray(text, sqlite3_column_bytes(select.get(), 1));
        items.append(std::move(item));
    }
    return items;
}

bool EventStore::removeThrough(qint64 id)
{
    if (!m_db)
        return false;
    Statement remove(m_db, "DELETE FROM queue WHERE id <= ?1");
    if (!remove)
        return false;
    remove.bind(1, id);
    return remove.step() == SQLITE_DONE;
}

int EventStore::count() const
{
    if (!m_db)
        return 0;
    Statement select(m_db, "SELECT COUNT(*) FROM queue");
    if (!select || select.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(select.get(), 0);
}

qint64 EventStore::newestId() const
{
    if (!m_db)
        return 0;
    Statement select(m_db, "SELECT COALESCE(MAX(id), 0) FROM queue");
    if (!select || select.step() != SQLITE_ROW)
        return 0;
    return sqlite3_column_int64(select.get(), 0);
}

std::optional<QString> EventStore::state(const QString &key) const
{
    if (!m_db)
        return std::nullopt;
    Statement select(m_db, "SELECT value FROM state WHERE key = ?1");
    if (!select)
        return std::nullopt;
    select.bind(1, key.toUtf8());
    if (select.step() != SQLITE_ROW)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0));
    return QString::fromUtf8(text, sqlite3_column_bytes(select.get(), 0));
}

bool EventStore::setState(const QString &key, const QString &value)
{
    if (!m_db)
        return false;
    Statement upsert(m_db, "INSERT INTO state (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!upsert)
        return false;
    upsert.bind(1, key.toUtf8());
    upsert.bind(2, value.toUtf8());
    return upsert.step() == SQLITE_DONE;
}

bool EventStore::removeState(const QString &key)
{
    if (!m_db)
        return false;
    Statement remove(m_db, "DELETE FROM state WHERE key = ?1");
    if (!remove)
        return false;
    remove.bind(1, key.toUtf8());
    return remove.step() == SQLITE_DONE;
}

} // namespace sv::platform::analytics
