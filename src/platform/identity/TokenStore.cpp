#include "platform/identity/TokenStore.h"

#include "platform/Logger.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <chrono>

namespace sv::platform::identity {

namespace {

const Logger &logger()
{
    static const Logger log("TokenStore", "identity");
    return log;
}

// Starts `job` on the next turn of the loop and waits for it; false when it did not finish in time.
QCoro::Task<bool> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QMetaObject::invokeMethod(job, &QKeychain::Job::start, Qt::QueuedConnection);
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished,
                                         std::chrono::milliseconds(KeychainTokenStore::kTimeoutMs));
    co_return finished.has_value();
}

bool storeUnavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::AccessDenied ||
           error == QKeychain::AccessDeniedByUser || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

} // namespace

MemoryTokenStore::~MemoryTokenStore()
{
    if (m_tokens)
        m_tokens->wipe();
}

QCoro::Task<StoredTokens> MemoryTokenStore::load() { co_return StoredTokens(copyOf(m_tokens)); }

QCoro::Task<bool> MemoryTokenStore::save(TokenSet tokens)
{
    if (m_tokens)
        m_tokens->wipe();
    m_tokens = std::move(tokens);
    co_return true;
}

QCoro::Task<> MemoryTokenStore::clear()
{
    if (m_tokens)
        m_tokens->wipe();
    m_tokens.reset();
    co_return;
}

KeychainTokenStore::KeychainTokenStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

void KeychainTokenStore::fallBackToMemory(const QString &reason)
{
    m_memoryOnly = true;
    if (m_warned)
        return;
    m_warned = true;
    logger().warning(QStringLiteral("No secret store is available (") + reason +
                     QStringLiteral("); the sign-in is kept in memory for this run only"));
}

QByteArray KeychainTokenStore::encode(const TokenSet &tokens)
{
    const QJsonObject o{
        {QStringLiteral("idToken"), tokens.idToken},
        {QStringLiteral("accessToken"), tokens.accessToken},
        {QStringLiteral("refreshToken"), tokens.refreshToken},
        {QStringLiteral("expiresAt"), tokens.expiresAt.toUTC().toString(Qt::ISODate)},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TokenSet> KeychainTokenStore::decode(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    TokenSet tokens;
    tokens.idToken = o.value(QStringLiteral("idToken")).toString();
    tokens.accessToken = o.value(QStringLiteral("accessToken")).toString();
    tokens.refreshToken = o.value(QStringLiteral("refreshToken")).toString();
    tokens.expiresAt = QDateTime::fromString(o.value(QStringLiteral("expiresAt")).toString(), Qt::ISODate);
    if (tokens.refreshToken.isEmpty() || !tokens.expiresAt.isValid())
        return std::nullopt;
    return tokens;
}

QCoro::Task<StoredTokens> KeychainTokenStore::load()
{
    // Tokens saved in this run while the store was away are the newest there are.
    if (m_memory.holdsSession())
        co_return co_await m_memory.load();
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(m_key);
    if (!co_await run(job.get())) {
        fallBackToMemory(QStringLiteral("no answer"));
        job.release()->setAutoDelete(true); // it goes once it finishes
        co_return IdentityError::storageUnavailable(QStringLiteral("The secret store did not answer in time."));
    }
    if (job->error() == QKeychain::EntryNotFound) {
        m_memoryOnly = false; // the store answers (again)
        co_return StoredTokens(std::nullopt);
    }
    if (job->error() != QKeychain::NoError) {
        // Locked and refused, not running, or failing: whether an entry exists is unknown.
        const QString reason = job->errorString();
        if (storeUnavailable(job->error()))
            fallBackToMemory(reason);
        co_return IdentityError::storageUnavailable(reason);
    }
    m_memoryOnly = false;
    QByteArray data = job->binaryData();
    auto tokens = decode(data); // an unreadable entry holds no usable session
    data.fill('\0');
    co_return StoredTokens(std::move(tokens));
}

QCoro::Task<bool> KeychainTokenStore::save(TokenSet tokens)
{
    if (!m_memoryOnly) {
        std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
        job->setKey(m_key);
        QByteArray data = encode(tokens);
        job->setBinaryData(data);
        data.fill('\0');
        if (!co_await run(job.get())) {
            fallBackToMemory(QStringLiteral("no answer"));
            job.release()->setAutoDelete(true); // it goes once it finishes
        } else if (job->error() == QKeychain::NoError) {
            co_return true;
        } else {
            fallBackToMemory(job->errorString());
        }
    }
    co_return co_await m_memory.save(std::move(tokens));
}

QCoro::Task<> KeychainTokenStore::clear()
{
    co_await m_memory.clear();
    // Asked even while saves go to memory: an entry written before the store went away must not
    // bring a forgotten session back at a later load.
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(m_key);
    if (!co_await run(job.get())) {
        fallBackToMemory(QStringLiteral("no answer"));
        job.release()->setAutoDelete(true); // it goes once it finishes
    } else if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        m_memoryOnly = false; // the store answers (again)
    } else if (storeUnavailable(job->error())) {
        fallBackToMemory(job->errorString());
    }
}

} // namespace sv::platform::identity
