#pragma once

// The application's own files and folders: created private to the user (files 0600, folders 0700),
// replaced as a whole rather than written in place, never written or read through a link planted at
// their name. Every store the application keeps on disk goes through these.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sv::platform {

// Creates the folder `path` and any missing parent, each 0700, and narrows an existing folder of ours at
// `path` to 0700. False (with the reason in `error`) when something other than a folder stands there.
bool makePrivateDir(const QString &path, QString *error = nullptr);

// A regular file that is not a link, of at least `minimumSize` bytes.
bool isRegularFile(const QString &path, qint64 minimumSize = 0);

// Whether `path` is a folder reached from `root` through real folders only: `root`, `path` and every
// folder between them are folders and none is a link. False when `path` does not lie under `root`.
bool isFolderWithoutLinks(const QString &root, const QString &path);

// Removes a link at `path`, never what it points to. False when a link is there and cannot be removed.
bool removeLink(const QString &path);

// The bytes of the regular file at `path` (not a link, not a folder, at most `maximumSize` bytes).
// Nothing, with the reason in `error`, otherwise; a missing file leaves `error` empty.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maximumSize, QString *error = nullptr);

// Makes `path` ready for a store that opens it in place (a database): removes a link planted there,
// creates the file empty and private when it is missing, and narrows an existing file of ours to 0600.
// A file that has another name besides (a hard link) is never written or narrowed: our name is taken
// off it and a new, empty private file takes its place. False when something other than a regular
// file stands there.
bool preparePrivateFile(const QString &path, QString *error = nullptr);

// A file written in full or not at all. The bytes go to a fresh private file beside `path`, created
// exclusively; commit() flushes it to disk and renames it over `path`, which replaces a file or a link
// there without following the link. Until then `path` is untouched; a file discarded or destroyed
// uncommitted leaves nothing behind.
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    const QString &path() const { return m_path; }
    // Where the bytes are while the file is open (to read them back before committing).
    const QString &temporaryPath() const { return m_temporary; }
    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }
    QString errorString() const { return m_error; }

    bool open();
    bool write(const char *data, qint64 length);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    bool commit();
    void discard();

private:
    bool fail(const QString &what, int error);

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};

// Replaces the file at `path` with `data` through an AtomicFile.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace sv::platform
