#include "platform/UserDefaults.h"

#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/Installed.h"
#include "platform/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::platform {

namespace {

// A settings file larger than this is not one of ours.
constexpr qint64 kMaximumFileSize = 4 * 1024 * 1024;

const Logger &logger()
{
    static const Logger l("com.sonvale", "UserDefaults");
    return l;
}

bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// One logical line of the file: where it starts, how long it is and where its first unquoted "=" is.
// Quoted text and escaped line ends continue a line; an unquoted ";" ends it, and a line that begins
// with ";" is a comment.
bool nextLine(const QByteArray &data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLength, qsizetype &equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < size && isSpace(data.at(lineStart)))
        ++lineStart;
    qsizetype i = lineStart;
    while (i < size) {
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == lineStart + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
                equals = -1;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

// "%XX" and "%UXXXX" escapes, and "\\" for "/".
QString unescapedKey(QByteArrayView key)
{
    QString result;
    qsizetype i = 0;
    const qsizetype size = key.size();
    while (i < size) {
        const char ch = key.at(i);
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            qsizetype j = i + 1;
            while (j < size && key.at(j) != '%' && key.at(j) != '\\')
                ++j;
            result += QString::fromUtf8(key.sliced(i, j - i));
            i = j;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (key.at(first) == 'U') {
            ++first;
            digits = 4;
        }
        char16_t value = 0;
        bool ok = first + digits <= size;
        for (qsizetype d = 0; ok && d < digits; ++d) {
            const int v = hexValue(key.at(first + d));
            ok = v >= 0;
            value = char16_t(value * 16 + v);
        }
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(value);
        i = first + digits;
    }
    return result;
}

void chopTrailingSpaces(QString &text, qsizetype limit)
{
    qsizetype n = text.size();
    while (n > limit && (text.at(n - 1) == QLatin1Char(' ') || text.at(n - 1) == QLatin1Char('\t')))
        --n;
    text.truncate(n);
}

// The text of a value: quotes removed, escapes resolved, outer blanks dropped. Nothing for a bare
// list (a "," outside quotes).
std::optional<QString> unescapedValue(QByteArrayView text)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},   {'r', '\r'}, {'t', '\t'},
                                           {'v', '\v'}, {'"', '"'},   {'?', '?'},   {'\'', '\''}, {'\\', '\\'}};
    const qsizetype size = text.size();
    QString result;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
    };
    skipSpaces();
    qsizetype chopLimit = 0;
    while (i < size) {
        const char ch = text.at(i);
        if (ch == '\\') {
            if (++i >= size)
                break;
            const char escape = text.at(i++);
            bool known = false;
            for (const auto &code : kEscapes) {
                if (escape == code[0]) {
                    result += QLatin1Char(code[1]);
                    known = true;
                    break;
                }
            }
            if (!known) {
                if (escape == 'x' || (escape >= '0' && escape <= '7')) {
                    const int base = escape == 'x' ? 16 : 8;
                    char16_t value = escape == 'x' ? 0 : char16_t(escape - '0');
                    bool any = escape != 'x';
                    while (i < size) {
                        const int digit = hexValue(text.at(i));
                        if (digit < 0 || digit >= base)
                            break;
                        value = char16_t(value * base + digit);
                        any = true;
                        ++i;
                    }
                    if (any)
                        result += QChar(value);
                } else if (escape == '\n' || escape == '\r') {
                    if (i < size && (text.at(i) == '\n' || text.at(i) == '\r') && text.at(i) != escape)
                        ++i;
                }
                // any other escaped character is dropped
            }
            chopLimit = result.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (ch == ',' && !inQuotes) {
            return std::nullopt;
        } else {
            qsizetype j = i + 1;
            while (j < size && text.at(j) != '\\' && text.at(j) != '"' && text.at(j) != ',')
                ++j;
            result += QString::fromUtf8(text.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopTrailingSpaces(result, chopLimit);

    // Encoded values: the plain ones keep their text, the rest are never decoded.
    if (result.startsWith(QLatin1Char('@'))) {
        if (result.startsWith(QLatin1String("@@")))
            return result.mid(1);
        if (result.endsWith(QLatin1Char(')'))) {
            if (result.startsWith(QLatin1String("@String(")))
                return result.sliced(8).chopped(1);
            if (result.startsWith(QLatin1String("@ByteArray(")))
                return QString::fromUtf8(result.sliced(11).chopped(1).toLatin1());
            static const char *const kEncoded[] = {"@Variant(", "@DateTime(", "@Invalid(", "@Rect(", "@Size(", "@Point("};
            for (const char *prefix : kEncoded) {
                if (result.startsWith(QLatin1String(prefix)))
                    return std::nullopt;
            }
        }
    }
    return result;
}

QByteArray escapedKey(const QString &key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const char16_t ch = qc.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_'
                   || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

QByteArray escapedValue(const QString &value)
{
    const QString text = value.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + value : value;
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const auto hex = [](uint v) { return QByteArray::number(v, 16).toUpper(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfDigit && hexValue(char(ch)) >= 0 && ch < 0x80) {
            out += "\\x" + hex(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0': out += "\\0"; escapeNextIfDigit = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                out += "\\x" + hex(ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += char(ch);
            } else if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += text.sliced(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(QChar(ch)).toUtf8();
            }
        }
    }
    if (needsQuotes || (!out.isEmpty() && (out.startsWith(' ') || out.endsWith(' '))))
        out = '"' + out + '"';
    return out;
}

QString registeredText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: return shortestText(value.toDouble());
    case QMetaType::Float: return shortestText(value.toFloat());
    case QMetaType::QStringList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
    case QMetaType::QVariantList:
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(value.toList())).toJson(QJsonDocument::Compact));
    default: return value.toString();
    }
}

std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QJsonArray> parseArray(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

} // namespace

QString shortestText(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString shortestText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QMap<QString, QString> parseSettingsText(const QByteArray &text)
{
    QMap<QString, QString> values;
    qsizetype pos = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    QString section;
    while (nextLine(text, pos, lineStart, lineLength, equals)) {
        const QByteArrayView line = QByteArrayView(text).sliced(lineStart, lineLength);
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            const QByteArray name = (close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).toByteArray().trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QStringLiteral("General/");
            else
                section = unescapedKey(name) + QLatin1Char('/');
            continue;
        }
        if (equals < 0)
            continue;
        const QByteArray rawKey = line.sliced(0, equals - lineStart).toByteArray().trimmed();
        if (rawKey.isEmpty())
            continue;
        const QString key = section + unescapedKey(rawKey);
        if (auto value = unescapedValue(line.sliced(equals - lineStart + 1)))
            values.insert(key, *value);
        else
            values.remove(key);
    }
    return values;
}

QByteArray settingsText(const QMap<QString, QString> &values)
{
    QMap<QString, QMap<QString, QString>> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.key().isEmpty())
            continue;
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash <= 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    for (auto section = sections.begin(); section != sections.end(); ++section) {
        if (!out.isEmpty())
            out += '\n';
        if (section.key().isEmpty())
            out += "[General]\n";
        else if (section.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
            out += "[%General]\n";
        else
            out += '[' + escapedKey(section.key()) + "]\n";
        for (auto it = section->begin(); it != section->end(); ++it)
            out += escapedKey(it.key()) + '=' + escapedValue(it.value()) + '\n';
    }
    return out;
}

UserDefaults &UserDefaults::standard() { return Installed<UserDefaults>::get(); }

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/sonvale/sonvale-defaults.conf");
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    Installed<UserDefaults>::install(nullptr);
    Installed<UserDefaults>::install(defaults);
}

namespace {

struct SettingsFile {
    QMap<QString, QString> values;
    // A regular file stands at the name but could not be read (unreadable, or too large to be ours).
    bool damaged = false;
    QString error;
};

// What the file holds now; empty when it is missing or is not a settings file of ours.
SettingsFile readSettingsFile(const QString &path)
{
    SettingsFile file;
    const auto bytes = readRegularFile(path, kMaximumFileSize, &file.error);
    if (bytes) {
        file.values = parseSettingsText(*bytes);
        return file;
    }
    if (file.error.isEmpty())
        return file; // missing
    struct stat st {};
    file.damaged = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    return file;
}

// Moves the file at `path` aside to "<name>.damaged-<local date and time>" (a number follows when that
// name is taken; an existing file is never replaced) and makes it private. The new name, or nothing
// with the reason in `error`.
std::optional<QString> keepAside(const QString &path, QString *error)
{
    const QByteArray from = QFile::encodeName(path);
    const QString stamp = Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString aside = path + QStringLiteral(".damaged-") + stamp
                              + (attempt > 1 ? QString(QLatin1Char('-') + QString::number(attempt)) : QString());
        const QByteArray to = QFile::encodeName(aside);
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // No such rename on this file system: a second name, then the first one goes.
            rc = ::link(from.constData(), to.constData());
            if (rc == 0 && ::unlink(from.constData()) != 0) {
                const int saved = errno;
                ::unlink(to.constData());
                errno = saved;
                rc = -1;
            }
        }
        if (rc == 0) {
            struct stat st {};
            if (::lstat(to.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::fchmodat(AT_FDCWD, to.constData(), 0600, AT_SYMLINK_NOFOLLOW);
            return aside;
        }
        if (errno != EEXIST) {
            *error = aside + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
    }
    *error = QStringLiteral("every name beside it is taken");
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(const QString &filePath) : m_path(filePath)
{
    logger(); // made first, so that it outlives a store that lives as long as the process
    const SettingsFile file = readSettingsFile(filePath);
    if (!file.error.isEmpty())
        logger().warning(QStringLiteral("Settings file not read: ") + file.error
                         + (file.damaged ? QStringLiteral("; it is kept aside before the first save") : QString()));
    m_values = file.values;
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    syncLocked();
}

QString UserDefaults::filePath() const { return m_path; }

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

bool UserDefaults::contains(const QString &key) const { return raw(key).has_value(); }

bool UserDefaults::isStored(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

void UserDefaults::remove(const QString &key) { write(key, std::nullopt); }

std::optional<QString> UserDefaults::raw(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto stored = m_values.constFind(key);
    if (stored != m_values.constEnd())
        return *stored;
    auto it = m_registered.constFind(key);
    if (it != m_registered.constEnd())
        return registeredText(*it);
    return std::nullopt;
}

void UserDefaults::write(const QString &key, std::optional<QString> text)
{
    if (key.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (text)
            m_values.insert(key, *text);
        else
            m_values.remove(key);
        m_changed.insert(key);
    }
    scheduleSync();
}

// Changes made in one turn of the main loop reach the file together.
void UserDefaults::scheduleSync()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        sync();
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_syncScheduled)
        return;
    if (!m_syncContext)
        m_syncContext = std::make_unique<QObject>();
    m_syncScheduled = true;
    QTimer::singleShot(0, m_syncContext.get(), [this] { sync(); });
}

void UserDefaults::sync()
{
    std::lock_guard lock(m_mutex);
    syncLocked();
}

// Merges this store's changes into what the file holds now (another store may have written it) and
// replaces the file.
void UserDefaults::syncLocked()
{
    m_syncScheduled = false;
    if (m_changed.isEmpty())
        return;
    const SettingsFile file = readSettingsFile(m_path);
    if (file.damaged) {
        // The listener's settings may still be in there: the file is kept, under a new name, before a
        // file of the values known here takes its name.
        QString error;
        const auto aside = keepAside(m_path, &error);
        if (!aside) {
            logger().warning(QStringLiteral("Settings not saved: the unreadable settings file ") + m_path
                             + QStringLiteral(" could not be kept aside: ") + error);
            return;
        }
        logger().warning(QStringLiteral("Settings file ") + m_path + QStringLiteral(" could not be read (") + file.error
                         + QStringLiteral("); kept as ") + *aside + QStringLiteral(" and replaced"));
    }
    QMap<QString, QString> merged = file.values;
    for (const QString &key : std::as_const(m_changed)) {
        auto it = m_values.constFind(key);
        if (it != m_values.constEnd())
            merged.insert(key, *it);
        else
            merged.remove(key);
    }
    m_changed.clear();
    m_values = merged;
    QString error;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makePrivateDir(folder, &error) || !writeFileAtomically(m_path, settingsText(m_values), &error))
        logger().warning(QStringLiteral("Settings not saved: ") + error);
}

bool UserDefaults::boolValue(const QString &key) const
{
    const auto text = raw(key);
    return text && (*text == QLatin1String("true") || *text == QLatin1String("1"));
}

qint64 UserDefaults::integer(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return 0;
    bool ok = false;
    const qint64 v = text->toLongLong(&ok);
    if (ok)
        return v;
    if (const auto d = parseNumber(*text); d && *d >= -9.2e18 && *d <= 9.2e18)
        return qint64(*d);
    return 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const auto text = raw(key);
    return text ? parseNumber(*text).value_or(0.0) : 0.0;
}

float UserDefaults::floatValue(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return 0.0f;
    bool ok = false;
    const float v = text->toFloat(&ok);
    return ok && std::isfinite(v) ? v : 0.0f;
}

std::optional<QString> UserDefaults::string(const QString &key) const { return raw(key); }

std::optional<QStringList> UserDefaults::stringList(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    const auto array = parseArray(*text);
    if (!array)
        return std::nullopt;
    QStringList list;
    for (const auto &v : *array) {
        if (!v.isString())
            return std::nullopt;
        list.append(v.toString());
    }
    return list;
}

std::optional<QList<qint64>> UserDefaults::integerList(const QString &key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    const auto array = parseArray(*text);
    if (!array)
        return std::nullopt;
    QList<qint64> list;
    for (const auto &v : *array) {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        list.append(qint64(d));
    }
    return list;
}

void UserDefaults::setBool(const QString &key, bool value)
{
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void UserDefaults::setInteger(const QString &key, qint64 value) { write(key, QString::number(value)); }
void UserDefaults::setDouble(const QString &key, double value) { write(key, shortestText(value)); }
void UserDefaults::setFloat(const QString &key, float value) { write(key, shortestText(value)); }
void UserDefaults::setString(const QString &key, const QString &value) { write(key, value); }

void UserDefaults::setStringList(const QString &key, const QStringList &value)
{
    write(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setIntegerList(const QString &key, const QList<qint64> &value)
{
    QJsonArray array;
    for (qint64 v : value)
        array.append(v);
    write(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

bool UserDefaults::value(const settings::UserKey<bool> &key) const
{
    return contains(key.key()) ? boolValue(key.key()) : key.defaultValue;
}

qint64 UserDefaults::value(const settings::UserKey<qint64> &key) const
{
    return contains(key.key()) ? integer(key.key()) : key.defaultValue;
}

float UserDefaults::value(const settings::UserKey<float> &key) const
{
    return contains(key.key()) ? floatValue(key.key()) : key.defaultValue;
}

double UserDefaults::value(const settings::UserKey<double> &key) const
{
    return contains(key.key()) ? doubleValue(key.key()) : key.defaultValue;
}

QString UserDefaults::value(const settings::UserKey<QString> &key) const
{
    return string(key.key()).value_or(key.defaultValue);
}

std::optional<QString> UserDefaults::value(const settings::UserKey<std::optional<QString>> &key) const
{
    const auto text = string(key.key());
    return text ? text : key.defaultValue;
}

QStringList UserDefaults::value(const settings::UserKey<QStringList> &key) const
{
    return stringList(key.key()).value_or(key.defaultValue);
}

QList<qint64> UserDefaults::value(const settings::UserKey<QList<qint64>> &key) const
{
    return integerList(key.key()).value_or(key.defaultValue);
}

} // namespace sv::platform
