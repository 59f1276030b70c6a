#include "platform/identity/TokenStore.h"

#include "platform/Logger.h"
#include "platform/UserDefaults.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <memory>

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

// ---- asking the Secret Service itself

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kSecretsInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kNoCollection = QStringLiteral("/");

// What the Secret Service says about an entry that a read did not hand over.
enum class EntryState {
    Absent,          // no such entry, and nothing locked where it would be
    Locked,          // held locked, or the collection it would be in is locked: unknown until unlocked
    Present,         // there, unlocked, yet not handed over
    NoSecretService, // no Secret Service on the bus: the back end is another store, whose word stands
    Unknown,         // the Secret Service did not answer
};

// One call on the session bus; the reply, or the error the bus gave (no reply within kTimeoutMs among
// them).
QCoro::Task<QDBusMessage> ask(QDBusMessage call)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return call.createErrorReply(QDBusError::Disconnected, QStringLiteral("No session bus"));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, KeychainTokenStore::kTimeoutMs));
    if (!watcher->isFinished()) {
        const auto finished = co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished,
                                             std::chrono::milliseconds(KeychainTokenStore::kTimeoutMs + 1000));
        if (!finished)
            co_return call.createErrorReply(QDBusError::NoReply, QStringLiteral("No answer"));
    }
    co_return watcher->reply();
}

bool noSuchService(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    return name == QDBusError::errorString(QDBusError::ServiceUnknown) ||
           name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

QList<QDBusObjectPath> objectPaths(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    return value.value<QList<QDBusObjectPath>>();
}

// Asks the Secret Service about the entry QtKeychain keeps as "<service>/<key>" (attributes "server"
// and "user"), and whether the default collection, where new entries go, is locked.
QCoro::Task<EntryState> secretServiceEntry(QString service, QString key)
{
    using Attributes = QMap<QString, QString>;
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered)
    if (!QDBusConnection::sessionBus().isConnected())
        co_return EntryState::NoSecretService; // the answer came from a store that needs no bus

    QDBusMessage search = QDBusMessage::createMethodCall(kSecretsService, kSecretsPath, kSecretsInterface,
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage found = co_await ask(search);
    if (found.type() != QDBusMessage::ReplyMessage)
        co_return noSuchService(found) ? EntryState::NoSecretService : EntryState::Unknown;
    if (found.arguments().size() != 2)
        co_return EntryState::Unknown;
    if (!objectPaths(found.arguments().at(1)).isEmpty())
        co_return EntryState::Locked;
    if (!objectPaths(found.arguments().at(0)).isEmpty())
        co_return EntryState::Present;

    // Not every Secret Service lists what a locked collection holds: a locked default collection
    // leaves the answer open.
    QDBusMessage alias = QDBusMessage::createMethodCall(kSecretsService, kSecretsPath, kSecretsInterface,
                                                        QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage collection = co_await ask(alias);
    if (collection.type() != QDBusMessage::ReplyMessage || collection.arguments().size() != 1)
        co_return EntryState::Unknown;
    const QString path = collection.arguments().at(0).value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == kNoCollection)
        co_return EntryState::Absent;
    QDBusMessage get = QDBusMessage::createMethodCall(kSecretsService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kCollectionInterface << QStringLiteral("Locked");
    const QDBusMessage locked = co_await ask(get);
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().size() != 1)
        co_return EntryState::Unknown;
    co_return locked.arguments().at(0).value<QDBusVariant>().variant().toBool() ? EntryState::Locked
                                                                                 : EntryState::Absent;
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

QCoro::Task<bool> MemoryTokenStore::clear()
{
    if (m_tokens)
        m_tokens->wipe();
    m_tokens.reset();
    co_return true;
}

KeychainTokenStore::KeychainTokenStore(QString service, QString key, UserDefaults *defaults)
    : m_service(std::move(service)), m_key(std::move(key)), m_defaults(defaults)
{
}

UserDefaults &KeychainTokenStore::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

bool KeychainTokenStore::signOutPending() const { return defaults().value(settings::user::identitySignOutPending); }

void KeychainTokenStore::setSignOutPending(bool pending)
{
    if (pending)
        defaults().setValue(settings::user::identitySignOutPending, true);
    else
        defaults().remove(settings::user::identitySignOutPending);
    defaults().sync(); // the mark must not be lost with the run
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
    const auto finished = std::make_shared<bool>(false);
    QObject::connect(job.get(), &QKeychain::Job::finished, job.get(), [finished] { *finished = true; });
    if (!co_await run(job.get())) {
        // A locked store is most likely showing its unlock prompt: the read then waits for the
        // listener's answer, however long it takes (an unlock hands the entry over, a cancel reads as
        // a locked store). A store that does not say it is locked is not waited for.
        if (co_await secretServiceEntry(m_service, m_key) == EntryState::Locked) {
            logger().info(QStringLiteral("The secret store is locked; waiting for it to be unlocked"));
            if (!*finished)
                co_await qCoro(job.get(), &QKeychain::Job::finished);
        } else if (!*finished) {
            fallBackToMemory(QStringLiteral("no answer"));
            job.release()->setAutoDelete(true); // it goes once it finishes
            co_return IdentityError::storageUnavailable(QStringLiteral("The secret store did not answer in time."));
        }
    }
    if (job->error() == QKeychain::EntryNotFound) {
        switch (co_await secretServiceEntry(m_service, m_key)) {
        case EntryState::Absent:
        case EntryState::NoSecretService:
            m_memoryOnly = false; // the store answers (again)
            co_return StoredTokens(std::nullopt);
        case EntryState::Locked:
            co_return IdentityError::storageUnavailable(QStringLiteral("The secret store is locked."));
        case EntryState::Present:
            co_return IdentityError::storageUnavailable(QStringLiteral("The secret store did not hand over the entry."));
        case EntryState::Unknown:
            break;
        }
        co_return IdentityError::storageUnavailable(QStringLiteral("The secret store did not say whether the entry exists."));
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

QCoro::Task<bool> KeychainTokenStore::clear()
{
    co_await m_memory.clear();
    // Asked even while saves go to memory: an entry written before the store went away must not
    // bring a forgotten session back at a later load.
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(m_key);
    if (!co_await run(job.get())) {
        fallBackToMemory(QStringLiteral("no answer"));
        job.release()->setAutoDelete(true); // it goes once it finishes
        co_return false;
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        if (storeUnavailable(job->error()))
            fallBackToMemory(job->errorString());
        co_return false;
    }
    // A locked store reports a delete it did not do as done: the entry is gone only when the Secret
    // Service no longer holds it.
    switch (co_await secretServiceEntry(m_service, m_key)) {
    case EntryState::Absent:
    case EntryState::NoSecretService:
        m_memoryOnly = false; // the store answers (again)
        co_return true;
    case EntryState::Locked:
    case EntryState::Present:
    case EntryState::Unknown:
        break;
    }
    co_return false;
}

} // namespace sv::platform::identity
