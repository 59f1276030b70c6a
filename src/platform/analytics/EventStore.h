#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

namespace sv::platform::analytics {

// The client's SQLite database: a first-in first-out queue of JSON items and a small key/value state
// (identity, super properties). Every statement binds its values. Not thread-safe: the client locks.
class EventStore {
public:
    EventStore() = default;
    ~EventStore();
    EventStore(const EventStore &) = delete;
    EventStore &operator=(const EventStore &) = delete;

    bool open(const QString &path);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Appends an item; when the queue then holds more than `capacity`, the oldest are dropped.
    // Returns how many were dropped, or -1 when the item could not be stored.
    int append(const QByteArray &json, int capacity);

    struct Item {
        qint64 id = 0;
        QByteArray json;
    };
    QList<Item> oldest(int limit) const;
    bool removeThrough(qint64 id);
    int count() const;
    qint64 newestId() const; // 0 when empty

    std::optional<QString> state(const QString &key) const;
    bool setState(const QString &key, const QString &value);
    bool removeState(const QString &key);

private:
    bool exec(const char *sql);

    sqlite3 *m_db = nullptr;
};

} // namespace sv::platform::analytics
