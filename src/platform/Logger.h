#pragma once

#include <QLoggingCategory>
#include <QString>

namespace sv::platform {

// A named log channel: "<subsystem>.<category>" as a Qt logging category. Debug lines are off unless
// enabled through QT_LOGGING_RULES (for example "HttpService.network.debug=true").
class Logger {
public:
    Logger(const char *subsystem, const char *category);

    void debug(const QString &message) const;
    void info(const QString &message) const;
    void notice(const QString &message) const { info(message); }
    void warning(const QString &message) const;
    void error(const QString &message) const;
    void fault(const QString &message) const;

    bool isDebugEnabled() const { return m_category->isDebugEnabled(); }
    const QLoggingCategory &category() const { return *m_category; }

    // A value the log treats as private: shown only where private data may be shown (debug builds, or
    // SONVALE_LOG_PRIVATE=1), otherwise replaced by "<private>".
    static QString priv(const QString &value);
    static void setShowPrivate(bool show);
    static bool showPrivate();

private:
    const QLoggingCategory *m_category;
};

// A console line: written verbatim to standard output and flushed.
void console(const QString &line);

// The current time as the console and HTTP lines show it (hours, minutes, seconds and zone).
QString timeText();

// Routes Qt's messages to journald where standard error is connected to the journal, else to standard
// error as "category: message".
void installMessageHandler();

} // namespace sv::platform
