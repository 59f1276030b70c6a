/*
 * Wraps POSIX file calls so that private files are created, read and replaced without following a
 * link at their final name. readRegularFile and preparePrivateFile examine the opened descriptor
 * rather than the name, so the file that is checked is the file that is used. An AtomicFile goes
 * through open, write and commit in that order; a failure on the way removes its temporary file
 * and keeps the reason. Failures come back as return values, with an optional text.
 */
#include "platform/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::platform {

namespace {

QString reason(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The cleaning works on the text alone and resolves no links: "/a/b/../c" becomes "/a/c" even when
// b is a link.
QString absolute(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Narrows a file or folder of ours that others may read; anything owned by someone else is left as it is.
void narrow(int fd, const struct stat &st, mode_t mode)
{
    // The mask takes in the setuid, setgid and sticky bits, so 02700 also differs from 0700 and is
    // reset.
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

} // namespace

bool makePrivateDir(const QString &path, QString *error)
{
    const QString full = absolute(path);
    const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        // stat follows links, so a parent that is a link to a folder is accepted. Folders that
        // already exist on the way keep their modes.
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                setError(error, current + QStringLiteral(" is not a folder"));
                return false;
            }
            continue;
        }
        if (errno != ENOENT) {
            setError(error, reason(current, errno));
            return false;
        }
        // EEXIST means the name appeared after the stat above, for instance because another
        // process is making the same path.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            setError(error, reason(current, errno));
            return false;
        }
    }
    // The folder itself (not a link to one) is narrowed when an earlier version left it open to others.
    const int fd = ::open(QFile::encodeName(full).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // When the folder cannot be opened this way, as with a link, narrowing is skipped and the call
    // still succeeds.
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            narrow(fd, st, 0700);
        ::close(fd);
    }
    return true;
}

bool isRegularFile(const QString &path, qint64 minimumSize)
{
    struct stat st {};
    // lstat describes a link itself rather than its target, so a link fails the regular-file test
    // below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && qint64(st.st_size) >= minimumSize;
}

bool isFolderWithoutLinks(const QString &root, const QString &path)
{
    const QString top = absolute(root);
    const QString full = absolute(path);
    // The added slash keeps "/data/app2" from passing as a folder below "/data/app"; the root "/"
    // already ends in one.
    if (full != top && !full.startsWith(top == QLatin1String("/") ? top : top + QLatin1Char('/')))
        return false;
    QString current = top;
    const QStringList below = full.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Index -1 checks the root itself. For root "/a" and path "/a/b/c" the folders checked are
    // "/a", "/a/b" and "/a/b/c".
    for (qsizetype i = -1; i < below.size(); ++i) {
        if (i >= 0)
            current += (current.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + below.at(i);
        struct stat st {};
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

bool removeLink(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Finding no link counts as success, whether the name is missing or belongs to something else.
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return true;
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maximumSize, QString *error)
{
    // Cleared first, so that text left from an earlier call cannot make a missing file look like a
    // failure.
    setError(error, QString());
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; the type check
    // below then rejects it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            setError(error, errno == ELOOP ? path + QStringLiteral(" is a link") : reason(path, errno));
        return std::nullopt;
    }
    struct stat st {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &st) != 0) {
        setError(error, reason(path, errno));
    } else if (!S_ISREG(st.st_mode)) {
        setError(error, path + QStringLiteral(" is not a regular file"));
    } else if (qint64(st.st_size) > maximumSize) {
        setError(error, path + QStringLiteral(" is larger than ") + QString::number(maximumSize) + QStringLiteral(" bytes"));
    } else {
        // The buffer is fixed at the size just checked, so a file that grows during the read
        // cannot exceed the limit.
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qint64 done = 0;
        bool ok = true;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                setError(error, reason(path, errno));
                ok = false;
                break;
            }
            if (n == 0)
                break; // shrank while being read
            done += n;
        }
        if (ok) {
            // If a file of 100 bytes shrank to 60, the last 40 bytes of the buffer were never
            // filled and are cut off here.
            bytes.truncate(qsizetype(done));
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

bool preparePrivateFile(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (!removeLink(path)) {
        setError(error, reason(QStringLiteral("cannot remove the link at ") + path, errno));
        return false;
    }
    // O_EXCL succeeds only when nothing stands at the name, so a new file is known to be ours;
    // EEXIST leads to the checks of an existing one.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) {
        setError(error, reason(path, errno));
        return false;
    }
    fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno == ELOOP ? path + QStringLiteral(" is a link") : reason(path, errno));
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        setError(error, path + QStringLiteral(" is not a regular file"));
        ::close(fd);
        return false;
    }
    // The count is 0 when the name was removed after the open, and 1 for an ordinary file.
    if (st.st_nlink <= 1) {
        narrow(fd, st, 0600);
        ::close(fd);
        return true;
    }
    // A file with a second name is someone else's file as much as ours: like a planted link, our name
    // is taken off it and given to a new private file, and the other name keeps its contents and mode.
    ::close(fd);
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        setError(error, reason(QStringLiteral("cannot remove the second name at ") + path, errno));
        return false;
    }
    // Exclusive again: if another process takes the name after the unlink, this fails instead of
    // adopting that file.
    fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, reason(path, errno));
        return false;
    }
    ::close(fd);
    return true;
}

AtomicFile::AtomicFile(QString path) : m_path(std::move(path)) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::fail(const QString &what, int error)
{
    // The text is built before discard(), whose close and unlink may change errno.
    m_error = reason(what, error);
    discard();
    return false;
}

bool AtomicFile::open()
{
    // Drops an unfinished earlier attempt, so the same object can be opened again.
    discard();
    m_error.clear();
    m_size = 0;
    const QFileInfo info(m_path);
    if (info.fileName().isEmpty()) {
        m_error = QStringLiteral("no file name in ") + m_path;
        return false;
    }
    // For "/data/a.conf" the pattern is "/data/.a.conf.XXXXXX", and mkostemp replaces the X
    // characters in place. Staying in the same folder keeps the later rename within one file
    // system, where it is atomic.
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC); // created exclusively, 0600
    if (m_fd < 0) {
        m_error = reason(m_path, errno);
        return false;
    }
    m_temporary = QFile::decodeName(pattern);
    return true;
}

bool AtomicFile::write(const char *data, qint64 length)
{
    if (m_fd < 0) {
        // A reason kept from an earlier failure is not overwritten, so errorString() still names
        // the first cause.
        if (m_error.isEmpty())
            m_error = QStringLiteral("not open: ") + m_path;
        return false;
    }
    while (length > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(m_path, errno);
        // write may take only part of the data: if 4 of 10 bytes went out, the next round offers
        // the remaining 6.
        data += n;
        length -= n;
        m_size += n;
    }
    return true;
}

bool AtomicFile::commit()
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("not open: ") + m_path;
        return false;
    }
    // The bytes must reach the disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(m_fd) != 0)
        return fail(m_path, errno);
    const int fd = m_fd;
    // Cleared before the close, so that discard() on the failure path cannot close the same
    // descriptor number twice.
    m_fd = -1;
    if (::close(fd) != 0
        || ::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(m_path, errno);
    // The temporary name no longer exists after the rename; clearing it leaves the destructor
    // nothing to unlink.
    m_temporary.clear();
    return true;
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    AtomicFile file(path);
    const bool ok = file.open() && file.write(data) && file.commit();
    if (!ok)
        setError(error, file.errorString());
    return ok;
}

} // namespace sv::platform
