#pragma once

#include <QCoroTask>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace sv::test {

// Runs the event loop until `done` holds or `timeoutMs` of real time pass; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs the main thread's queued work until a turn of the event loop finds none: everything posted for
// a later turn, and whatever that posts in turn, has run. Work that waits for another thread (a
// decoder, a network answer) is not waited for; a test waits for it by its own condition.
void settle();

// Grabs pictures until two taken an animation step (50 ms) or more apart are equal, the moving parts
// having come to rest, or `timeoutMs` of real time pass; returns the last picture.
QImage stillPicture(const std::function<QImage()> &grab, int timeoutMs = 2000);
// Saves a picture of a screen into the build's screenshots folder as `name`.png; false when it cannot.
bool saveScreenshot(const QImage &picture, const QString &name);

// Drives a coroutine to completion on a nested event loop and returns its result.
template<typename Task>
auto runTask(Task &&task)
{
    return QCoro::waitFor(std::forward<Task>(task));
}

// One recorded request of the stand-in.
struct Request {
    QString method;
    QString path;
    QString query;
    QJsonObject headers; // lower-case names
    QByteArray body;

    QString header(const QString &name) const { return headers.value(name.toLower()).toString(); }
    QJsonObject json() const;
};

// The stand-in services in a child process on a free loopback port.
class Standin {
public:
    // Media files are served from `mediaDir` (the generated test media when empty).
    explicit Standin(const QString &mediaDir = {});
    ~Standin();

    QString baseUrl() const { return m_baseUrl; }
    int port() const { return m_port; }

    QList<Request> journal() const;
    QList<Request> requests(const QString &path) const;
    void reset() const;

    struct Answer {
        int status = 200;
        QByteArray body;
        QString contentType = QStringLiteral("application/json");
        int delayMs = 0;
        bool drop = false;
        bool passThrough = false;
        int times = 1;
    };
    // The next answer(s) of `method path`.
    void script(const QString &method, const QString &path, const Answer &answer) const;

    // A blocking request to the stand-in (not through the code under test).
    QByteArray get(const QString &path) const;
    QByteArray post(const QString &path, const QByteArray &body) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_baseUrl;
    int m_port = 0;
};

// Captures what the process writes to standard output (console lines) while it lives, and writes it
// through when it goes (a failure reported meanwhile is not lost).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    QString text(); // what was written so far
    QStringList lines();

private:
    int m_saved = -1;
    int m_fd = -1;
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Captures Qt log messages as "category: message" while it lives (all categories, debug included).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
    void clear();
};

// A temporary home: XDG folders, cache and data folders point into it for the test's lifetime,
// and the standard user defaults store is a fresh file there.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Generated test media (tones of known frequency and length) from tests/data.
QString testDataDir();

} // namespace sv::test
