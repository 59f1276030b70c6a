#pragma once

// Where a session's tokens rest between runs: the Secret Service (through QtKeychain), or memory
// only. Never the settings file, never a plain file.

#include "platform/identity/IdentityTypes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace sv::platform::identity {

// What a load finds: the stored tokens; nothing (no stored entry, so nobody is signed in); or an error
// of kind Storage when the store could not be read, which says nothing about whether a session exists.
using StoredTokens = Result<std::optional<TokenSet>>;

class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual QCoro::Task<StoredTokens> load() = 0;
    virtual QCoro::Task<bool> save(TokenSet tokens) = 0;
    virtual QCoro::Task<> clear() = 0;
};

// Keeps the tokens for this run only.
class MemoryTokenStore final : public TokenStore {
public:
    ~MemoryTokenStore() override;
    QCoro::Task<StoredTokens> load() override;
    QCoro::Task<bool> save(TokenSet tokens) override;
    QCoro::Task<> clear() override;

    bool holdsSession() const { return m_tokens.has_value(); }

private:
    std::optional<TokenSet> m_tokens;
};

// The Secret Service entry "<service>/<key>". When no secret store answers (none running, locked and
// refused, or silent for kTimeoutMs), tokens saved in this run are kept in memory, with one warning per
// run that names no token. A load that cannot reach the store is an error, never "no entry": the entry
// may well be there, and a later load (this run or the next) asks the store again unless this run
// holds tokens of its own in memory.
class KeychainTokenStore final : public TokenStore {
public:
    static constexpr int kTimeoutMs = 5000;

    explicit KeychainTokenStore(QString service = QStringLiteral("io.sonvale.identity"),
                                QString key = QStringLiteral("user-pool-session"));
    QCoro::Task<StoredTokens> load() override;
    QCoro::Task<bool> save(TokenSet tokens) override;
    QCoro::Task<> clear() override;

    bool isMemoryOnly() const { return m_memoryOnly; }

    static QByteArray encode(const TokenSet &tokens);
    static std::optional<TokenSet> decode(const QByteArray &data);

private:
    void fallBackToMemory(const QString &reason);

    QString m_service;
    QString m_key;
    bool m_memoryOnly = false; // saves go to memory
    bool m_warned = false;
    MemoryTokenStore m_memory;
};

} // namespace sv::platform::identity
