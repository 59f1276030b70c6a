#include "platform/crash/CrashLog.h"

#include "platform/NetworkAccess.h"

#include "platform/Installed.h"

#include "platform/BuildSettings.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/Logger.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/crash/Endpoint.h"
#include "platform/crash/Gzip.h"

#include "crashlog.pb.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QFileInfo>

#include <cstring>

namespace sv::platform::crash {

namespace {

const Logger &logger()
{
    static const Logger l("com.sonvale", "CrashLog");
    return l;
}

// Copies `text` into a fixed field, cut on a UTF-8 character boundary when it is too long.
template<size_t N>
void copyText(char (&field)[N], const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype length = std::min<qsizetype>(utf8.size(), qsizetype(N) - 1);
    if (length < utf8.size()) {
        while (length > 0 && (uchar(utf8[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, utf8.constData(), size_t(length));
    field[length] = '\0';
}

QString fieldText(const char *field) { return QString::fromUtf8(field); }

// More than any one encoded entry takes; bounds what is read back from the store.
constexpr qint64 kMaximumEntrySize = 16 * 1024;

} // namespace

QByteArray encodeCrashLogEntries(const std::deque<CrashLogEntry> &entries)
{
    QByteArray out;
    auto message = std::make_unique<sonvale_crashlog_Entry>();
    for (const auto &entry : entries) {
        *message = sonvale_crashlog_Entry_init_zero;
        message->sequence = entry.sequence;
        message->time_ms = entry.timeMs;
        if (entry.isRecord) {
            message->which_kind = sonvale_crashlog_Entry_record_tag;
            copyText(message->kind.record.domain, entry.error.domain);
            message->kind.record.code = entry.error.code;
            copyText(message->kind.record.description, entry.error.description);
            copyText(message->kind.record.user_id, entry.error.userId);
        } else {
            message->which_kind = sonvale_crashlog_Entry_log_tag;
            copyText(message->kind.log.text, entry.text);
        }
        size_t size = 0;
        if (!pb_get_encoded_size(&size, sonvale_crashlog_Entry_fields, message.get()))
            continue;
        const qsizetype start = out.size();
        out.resize(start + qsizetype(size) + 10);
        pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t *>(out.data() + start), size + 10);
        if (!pb_encode_ex(&stream, sonvale_crashlog_Entry_fields, message.get(), PB_ENCODE_DELIMITED)) {
            out.truncate(start);
            continue;
        }
        out.truncate(start + qsizetype(stream.bytes_written));
    }
    return out;
}

std::deque<CrashLogEntry> decodeCrashLogEntries(const QByteArray &bytes, bool *complete)
{
    std::deque<CrashLogEntry> entries;
    pb_istream_t stream = pb_istream_from_buffer(reinterpret_cast<const pb_byte_t *>(bytes.constData()), size_t(bytes.size()));
    auto message = std::make_unique<sonvale_crashlog_Entry>();
    bool ok = true;
    while (stream.bytes_left > 0) {
        *message = sonvale_crashlog_Entry_init_zero;
        if (!pb_decode_ex(&stream, sonvale_crashlog_Entry_fields, message.get(), PB_DECODE_DELIMITED)) {
            ok = false;
            break;
        }
        CrashLogEntry entry;
        entry.sequence = message->sequence;
        entry.timeMs = message->time_ms;
        if (message->which_kind == sonvale_crashlog_Entry_record_tag) {
            entry.isRecord = true;
            entry.error.domain = fieldText(message->kind.record.domain);
            entry.error.code = message->kind.record.code;
            entry.error.description = fieldText(message->kind.record.description);
            entry.error.userId = fieldText(message->kind.record.user_id);
        } else if (message->which_kind == sonvale_crashlog_Entry_log_tag) {
            entry.text = fieldText(message->kind.log.text);
        } else {
            ok = false;
            break;
        }
        entries.push_back(std::move(entry));
    }
    if (complete)
        *complete = ok;
    return entries;
}

std::optional<CrashLogConfig> CrashLogConfig::fromFile(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QString endpointSetting = o.value(QStringLiteral("endpointSetting")).toString();
    const QString keySetting = o.value(QStringLiteral("keySetting")).toString();
    const QString store = o.value(QStringLiteral("store")).toString(QStringLiteral("crashlog.ring"));
    if (endpointSetting.isEmpty() || !Paths::isPlainName(store))
        return std::nullopt;

    const auto &settings = BuildSettings::shared();
    CrashLogConfig config;
    config.endpoint = settings.url(endpointSetting);
    if (!keySetting.isEmpty())
        config.key = settings.value(keySetting);
    config.maxEntries = std::clamp(o.value(QStringLiteral("maxEntries")).toInt(200), 1, 10000);
    config.uploadDelayMs = std::clamp(o.value(QStringLiteral("uploadDelayMs")).toInt(2000), 0, 3600 * 1000);
    config.storePath = Paths::dataDir() + QLatin1Char('/') + store;
    return config;
}

CrashLog &CrashLog::shared() { return platform::Installed<CrashLog>::get(); }

CrashLog::CrashLog(QObject *parent) : QObject(parent), m_network(&networkAccess()) {}

CrashLog::~CrashLog() = default;

bool CrashLog::configure(const QString &configFile)
{
    const auto config = CrashLogConfig::fromFile(configFile);
    if (!config) {
        logger().warning(QStringLiteral("Crash log configuration is missing or malformed: %1").arg(configFile));
        return false;
    }
    configure(*config);
    return true;
}

void CrashLog::configure(const CrashLogConfig &config)
{
    bool hasRecords = false;
    {
        std::lock_guard lock(m_mutex);
        // Entries kept before configuration join those left on disk by earlier runs.
        std::deque<CrashLogEntry> early = std::move(m_entries);
        m_entries.clear();
        m_config = config;
        // Only our own regular file is read back: a link at its name is no store of ours.
        QString error;
        const auto stored = config.storePath.isEmpty()
                                ? std::nullopt
                                : readRegularFile(config.storePath, kMaximumEntrySize * qint64(config.maxEntries), &error);
        if (!error.isEmpty())
            logger().warning(QStringLiteral("Crash log store not read: ") + error);
        if (stored) {
            bool complete = true;
            m_entries = decodeCrashLogEntries(*stored, &complete);
            if (!complete)
                logger().warning(QStringLiteral("Crash log store was damaged; kept %1 entries").arg(m_entries.size()));
        }
        if (!config.storePath.isEmpty())
            makePrivateDir(QFileInfo(config.storePath).absolutePath());
        m_nextSequence = m_entries.empty() ? 1 : m_entries.back().sequence + 1;
        for (auto &entry : early) {
            entry.sequence = m_nextSequence++;
            m_entries.push_back(std::move(entry));
        }
        while (int(m_entries.size()) > config.maxEntries)
            m_entries.pop_front();
        saveLocked();
        for (const auto &entry : m_entries)
            hasRecords = hasRecords || entry.isRecord;
    }
    m_uploadTimer.reset();
    if (hasRecords)
        scheduleUpload();
}

bool CrashLog::isConfigured() const
{
    std::lock_guard lock(m_mutex);
    return m_config.has_value();
}

void CrashLog::log(const QString &line)
{
    CrashLogEntry entry;
    entry.text = line;
    append(std::move(entry));
}

void CrashLog::record(const NonFatalError &error)
{
    CrashLogEntry entry;
    entry.isRecord = true;
    entry.error = error;
    append(std::move(entry));
    runOnMain(this, [this] { scheduleUpload(); });
}

void CrashLog::append(CrashLogEntry entry)
{
    entry.timeMs = Clock::instance().now().toMSecsSinceEpoch();
    std::lock_guard lock(m_mutex);
    entry.sequence = m_nextSequence++;
    m_entries.push_back(std::move(entry));
    const int max = m_config ? m_config->maxEntries : 200;
    if (int(m_entries.size()) > max) {
        m_entries.pop_front();
        if (!m_overflowWarned) {
            m_overflowWarned = true;
            logger().warning(QStringLiteral("Crash log is full; dropping its oldest entries"));
        }
    }
    saveLocked();
}

void CrashLog::saveLocked()
{
    if (!m_config || m_config->storePath.isEmpty())
        return;
    // Replaced whole and private; a link planted at the name is replaced, never written through.
    if (!writeFileAtomically(m_config->storePath, encodeCrashLogEntries(m_entries)))
        logger().warning(QStringLiteral("Cannot write the crash log store"));
}

void CrashLog::scheduleUpload()
{
    int delay = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_config)
            return;
        delay = m_config->uploadDelayMs;
    }
    if (!m_uploadTimer)
        m_uploadTimer = std::make_unique<Timer>();
    if (m_uploadTimer->isActive())
        return;
    QPointer self(this);
    m_uploadTimer->startOnce(delay, [self] {
        if (self)
            spawn([self]() -> QCoro::Task<> {
                if (self)
                    co_await self->upload();
            });
    });
}

int CrashLog::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_entries.size());
}

std::deque<CrashLogEntry> CrashLog::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QCoro::Task<bool> CrashLog::upload()
{
    if (m_uploading)
        co_return false;
    QByteArray body;
    quint64 lastSequence = 0;
    QUrl endpoint;
    QString key;
    {
        std::lock_guard lock(m_mutex);
        if (!m_config)
            co_return false;
        if (m_entries.empty())
            co_return true;
        endpoint = m_config->endpoint;
        key = m_config->key;
        body = encodeCrashLogEntries(m_entries);
        lastSequence = m_entries.back().sequence;
    }
    if (!isPermittedEndpoint(endpoint)) {
        if (!m_endpointWarned)
            logger().warning(QStringLiteral("Crash log endpoint refused: https is required (plain http only to loopback)"));
        m_endpointWarned = true;
        co_return false;
    }

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-protobuf"));
    request.setRawHeader("Content-Encoding", "gzip");
    if (!key.isEmpty())
        request.setRawHeader("X-Crashlog-Key", key.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30000);

    m_uploading = true;
    QPointer self(this);
    QNetworkReply *reply = m_network->post(request, gzipCompress(body));
    co_await reply;
    if (!self)
        co_return false; // the reply went with its manager
    reply->deleteLater();
    m_uploading = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool accepted = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (accepted) {
        std::lock_guard lock(m_mutex);
        while (!m_entries.empty() && m_entries.front().sequence <= lastSequence)
            m_entries.pop_front();
        m_overflowWarned = false;
        saveLocked();
    } else {
        logger().warning(QStringLiteral("Crash log upload failed (status %1); entries kept for the next upload").arg(status));
    }
    Q_EMIT uploadFinished(accepted);
    co_return accepted;
}

} // namespace sv::platform::crash
