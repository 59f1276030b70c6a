#include "platform/Logger.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QTime>

#include <atomic>
#include <cstdio>
#include <memory>

#ifdef SONVALE_HAVE_JOURNALD
#include <syslog.h>
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#endif

namespace sv::platform {

namespace {

// Categories live for the whole run; Qt keeps a pointer to the name.
const QLoggingCategory *categoryFor(const QByteArray &name)
{
    static QMutex mutex;
    static QHash<QByteArray, const QLoggingCategory *> categories;
    QMutexLocker lock(&mutex);
    auto it = categories.constFind(name);
    if (it != categories.constEnd())
        return *it;
    auto *stored = new QByteArray(name); // NOLINT: owned for the process lifetime
    auto *category = new QLoggingCategory(stored->constData(), QtInfoMsg);
    categories.insert(name, category);
    return category;
}

std::atomic<bool> &showPrivateFlag()
{
#ifdef NDEBUG
    static std::atomic<bool> flag{qEnvironmentVariableIntValue("SONVALE_LOG_PRIVATE") == 1};
#else
    static std::atomic<bool> flag{qEnvironmentVariable("SONVALE_LOG_PRIVATE") != QLatin1String("0")};
#endif
    return flag;
}

void write(const QLoggingCategory &category, QtMsgType type, const QString &message)
{
    if (!category.isEnabled(type))
        return;
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    switch (type) {
    case QtDebugMsg: logger.debug("%s", qUtf8Printable(message)); break;
    case QtInfoMsg: logger.info("%s", qUtf8Printable(message)); break;
    case QtWarningMsg: logger.warning("%s", qUtf8Printable(message)); break;
    case QtCriticalMsg:
    case QtFatalMsg: logger.critical("%s", qUtf8Printable(message)); break;
    }
}

} // namespace

Logger::Logger(const char *subsystem, const char *category)
    : m_category(categoryFor(category && *category ? QByteArray(subsystem) + '.' + category : QByteArray(subsystem)))
{
}

void Logger::debug(const QString &message) const { write(*m_category, QtDebugMsg, message); }
void Logger::info(const QString &message) const { write(*m_category, QtInfoMsg, message); }
void Logger::warning(const QString &message) const { write(*m_category, QtWarningMsg, message); }
void Logger::error(const QString &message) const { write(*m_category, QtCriticalMsg, message); }
void Logger::fault(const QString &message) const { write(*m_category, QtCriticalMsg, message); }

QString Logger::priv(const QString &value)
{
    return showPrivate() ? value : QStringLiteral("<private>");
}

void Logger::setShowPrivate(bool show) { showPrivateFlag().store(show); }
bool Logger::showPrivate() { return showPrivateFlag().load(); }

void console(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString timeText()
{
    return QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
}

namespace {

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
#ifdef SONVALE_HAVE_JOURNALD
    static const bool toJournal = !qEnvironmentVariableIsEmpty("JOURNAL_STREAM");
    if (toJournal) {
        int priority = LOG_INFO;
        switch (type) {
        case QtDebugMsg: priority = LOG_DEBUG; break;
        case QtInfoMsg: priority = LOG_INFO; break;
        case QtWarningMsg: priority = LOG_WARNING; break;
        case QtCriticalMsg: priority = LOG_ERR; break;
        case QtFatalMsg: priority = LOG_CRIT; break;
        }
        sd_journal_send("MESSAGE=%s", qUtf8Printable(message), "PRIORITY=%i", priority,
                        "SONVALE_CATEGORY=%s", category, "SYSLOG_IDENTIFIER=sonvale", nullptr);
        if (type == QtFatalMsg)
            std::abort();
        return;
    }
#endif
    const QByteArray line = QByteArray(category) + ": " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

void installMessageHandler()
{
    qInstallMessageHandler(messageHandler);
}

} // namespace sv::platform
