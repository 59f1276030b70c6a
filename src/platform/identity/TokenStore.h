#pragma once

// Where a session's tokens rest between runs: the Secret Service (through QtKeychain), or memory
// only. Never the settings file, never a plain file.

#include "platform/identity/IdentityTypes.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace sv::platform {
class UserDefaults;
}

namespace sv::platform::identity {

// What a load finds: the stored tokens; nothing (no stored entry, so nobody is signed in); or an error
// of kind Storage when the store could not be read (not running, locked, refused, silent), which says
// nothing about whether a session exists.
using StoredTokens = Result<std::optional<TokenSet>>;

class TokenStore {
public:
    virtual ~TokenStore() = default;
    virtual QCoro::Task<StoredTokens> load() = 0;
    virtual QCoro::Task<bool> save(TokenSet tokens) = 0;
    // Removes the stored entry. False when the entry may still be there: the store kept it (locked) or
    // could not be asked.
    virtual QCoro::Task<bool> clear() = 0;

    // A sign-out that could not remove the stored entry yet: the entry is no session, and once the store
    // answers again it is removed and its refresh token revoked. Kept for this run here; a store whose
    // entries outlive the run keeps the mark as long.
    virtual bool signOutPending() const { return m_signOutPending; }
    virtual void setSignOutPending(bool pending) { m_signOutPending = pending; }

private:
    bool m_signOutPending = false;
};

// Keeps the tokens for this run only.
class MemoryTokenStore final : public TokenStore {
public:
    ~MemoryTokenStore() override;
    QCoro::Task<StoredTokens> load() override;
    QCoro::Task<bool> save(TokenSet tokens) override;
    QCoro::Task<bool> clear() override;

    bool holdsSession() const { return m_tokens.has_value(); }

private:
    std::optional<TokenSet> m_tokens;
};

// The Secret Service entry "<service>/<key>". When no secret store answers (none running, locked and
// refused, or silent for kTimeoutMs), tokens saved in this run are kept in memory, with one warning per
// run that names no token. A load that cannot reach the store is an error, never "no entry": the entry
// may well be there, and a later load (this run or the next) asks the store again unless this run
// holds tokens of its own in memory.
//
// A read that gets no answer in kTimeoutMs while the Secret Service says the entry is locked waits on
// for the read's own answer: the store is showing its unlock prompt, and the listener's unlock (or
// cancel) is that answer.
//
// A secret store that is locked may answer a read as if the entry did not exist (the libsecret back
// end does, once the unlock prompt is dismissed or cannot be shown). Such an answer is checked with
// the Secret Service itself: an entry it holds locked, or a default collection that is locked, reads
// as a store that could not be read; so does a delete after which the entry is still there.
//
// The mark of a pending sign-out is kept in the user defaults (`defaults`, the standard store when
// null), so that it outlives the run as the entry does. It holds no secret.
class KeychainTokenStore final : public TokenStore {
public:
    static constexpr int kTimeoutMs = 5000;

    explicit KeychainTokenStore(QString service = QStringLiteral("io.sonvale.identity"),
                                QString key = QStringLiteral("user-pool-session"), UserDefaults *defaults = nullptr);
    QCoro::Task<StoredTokens> load() override;
    QCoro::Task<bool> save(TokenSet tokens) override;
    QCoro::Task<bool> clear() override;
    bool signOutPending() const override;
    void setSignOutPending(bool pending) override;

    bool isMemoryOnly() const { return m_memoryOnly; }

    static QByteArray encode(const TokenSet &tokens);
    static std::optional<TokenSet> decode(const QByteArray &data);

private:
    void fallBackToMemory(const QString &reason);
    UserDefaults &defaults() const;

    QString m_service;
    QString m_key;
    UserDefaults *m_defaults = nullptr;
    bool m_memoryOnly = false; // saves go to memory
    bool m_warned = false;
    MemoryTokenStore m_memory;
};

} // namespace sv::platform::identity
