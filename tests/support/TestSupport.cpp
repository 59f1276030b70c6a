#include "TestSupport.h"

#include "platform/BuildSettings.h"
#include "platform/Logger.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace sv::test {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QImage stillPicture(const std::function<QImage()> &grab, int timeoutMs)
{
    settle();
    QImage last;
    QElapsedTimer sinceLast;
    sinceLast.start();
    waitUntil([&] {
        if (!last.isNull() && sinceLast.elapsed() < 50)
            return false;
        sinceLast.restart();
        QImage image = grab();
        const bool still = image == last;
        last = std::move(image);
        return still;
    }, timeoutMs);
    return last;
}

bool saveScreenshot(const QImage &picture, const QString &name)
{
    const QString folder = QStringLiteral(SONVALE_SCREENSHOTS_DIR);
    return QDir().mkpath(folder) && picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QJsonObject Request::json() const { return QJsonDocument::fromJson(body).object(); }

QString testDataDir() { return qEnvironmentVariable("SONVALE_TEST_DATA"); }

// ---- Standin

Standin::Standin(const QString &mediaDir)
{
    const QString program = qEnvironmentVariable("SONVALE_STANDIN");
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    const QString media = mediaDir.isEmpty() ? qEnvironmentVariable("SONVALE_RESOURCES") + QStringLiteral("/standin-media") : mediaDir;
    m_process->start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--media"), media,
                               QStringLiteral("--resources"), qEnvironmentVariable("SONVALE_RESOURCES")});
    if (!m_process->waitForStarted(5000))
        qFatal("cannot start the stand-in at %s", qPrintable(program));
    QDeadlineTimer deadline(10000);
    QByteArray line;
    while (!line.contains('\n') && !deadline.hasExpired()) {
        m_process->waitForReadyRead(100);
        line += m_process->readLine();
    }
    if (!line.startsWith("LISTENING "))
        qFatal("the stand-in did not start: %s", line.constData());
    m_port = line.mid(10).trimmed().toInt();
    m_baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

Standin::~Standin()
{
    m_process->kill();
    m_process->waitForFinished(3000);
}

QByteArray Standin::get(const QString &path) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    auto result = client.Get(path.toStdString());
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

QByteArray Standin::post(const QString &path, const QByteArray &body) const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    auto result = client.Post(path.toStdString(), body.toStdString(), "application/json");
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

QList<Request> Standin::journal() const
{
    QList<Request> list;
    const auto entries = QJsonDocument::fromJson(get(QStringLiteral("/__standin/journal"))).array();
    for (const auto &value : entries) {
        const QJsonObject o = value.toObject();
        list.append(Request{o.value(QStringLiteral("method")).toString(), o.value(QStringLiteral("path")).toString(),
                            o.value(QStringLiteral("query")).toString(), o.value(QStringLiteral("headers")).toObject(),
                            o.value(QStringLiteral("body")).toString().toUtf8()});
    }
    return list;
}

QList<Request> Standin::requests(const QString &path) const
{
    QList<Request> list;
    for (const auto &r : journal()) {
        if (r.path == path)
            list.append(r);
    }
    return list;
}

void Standin::reset() const { post(QStringLiteral("/__standin/reset"), "{}"); }

void Standin::script(const QString &method, const QString &path, const Answer &answer) const
{
    QJsonObject o;
    o.insert(QStringLiteral("method"), method);
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("status"), answer.status);
    o.insert(QStringLiteral("body"), QString::fromUtf8(answer.body));
    o.insert(QStringLiteral("contentType"), answer.contentType);
    o.insert(QStringLiteral("delayMs"), answer.delayMs);
    o.insert(QStringLiteral("drop"), answer.drop);
    o.insert(QStringLiteral("passThrough"), answer.passThrough);
    o.insert(QStringLiteral("times"), answer.times);
    post(QStringLiteral("/__standin/script"), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// ---- StdoutCapture

StdoutCapture::StdoutCapture() : m_dir(std::make_unique<QTemporaryDir>())
{
    std::fflush(stdout);
    m_path = m_dir->filePath(QStringLiteral("stdout.txt"));
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    m_saved = ::dup(STDOUT_FILENO);
    ::dup2(m_fd, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    const QByteArray captured = text().toUtf8();
    ::dup2(m_saved, STDOUT_FILENO);
    ::close(m_saved);
    ::close(m_fd);
    // What was held back reaches the real output after all, so a failure reported meanwhile is seen.
    std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stdout);
    std::fflush(stdout);
}

QString StdoutCapture::text()
{
    std::fflush(stdout);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList StdoutCapture::lines() { return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// ---- LogCapture

namespace {
QMutex g_logMutex;
QStringList g_logLines;
int g_logCaptures = 0;
QtMessageHandler g_previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_logLines.append(QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + message);
    }
    if (qEnvironmentVariableIntValue("SONVALE_TEST_ECHO_LOG") && g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    if (g_logCaptures++ == 0) {
        g_logLines.clear();
        g_previousHandler = qInstallMessageHandler(captureHandler);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.*.debug=false"));
    }
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&g_logMutex);
    if (--g_logCaptures == 0) {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines;
}

bool LogCapture::contains(const QString &text) const { return count(text) > 0; }

int LogCapture::count(const QString &text) const
{
    int n = 0;
    for (const auto &line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_logLines.clear();
}

// ---- TempHome

struct TempHome::Impl {
    QHash<QByteArray, QByteArray> saved;
    std::unique_ptr<platform::UserDefaults> defaults;
};

TempHome::TempHome() : m_impl(std::make_unique<Impl>())
{
    const QByteArray root = QFile::encodeName(m_dir.path());
    const std::pair<const char *, const char *> vars[] = {
        {"XDG_CONFIG_HOME", "/config"}, {"XDG_CACHE_HOME", "/cache"},     {"XDG_DATA_HOME", "/data"},
        {"SONVALE_CACHE_DIR", "/cache/sonvale"}, {"SONVALE_DATA_DIR", "/data/sonvale"}, {"HOME", ""},
    };
    for (const auto &[name, suffix] : vars) {
        m_impl->saved.insert(name, qgetenv(name));
        qputenv(name, root + suffix);
        QDir().mkpath(QString::fromUtf8(root + suffix));
    }
    m_impl->defaults = std::make_unique<platform::UserDefaults>(m_dir.filePath(QStringLiteral("config/sonvale/defaults.conf")));
    platform::UserDefaults::setStandard(m_impl->defaults.get());
}

TempHome::~TempHome()
{
    platform::UserDefaults::setStandard(nullptr);
    m_impl->defaults.reset();
    for (auto it = m_impl->saved.begin(); it != m_impl->saved.end(); ++it) {
        if (it.value().isEmpty())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

} // namespace sv::test
