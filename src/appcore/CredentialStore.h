#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace sv {

// An opaque reference to a secret held by a `CredentialStore`; 0 refers to nothing. A route carries
// one where its screen needs a password or a code, so the secret itself never enters a value QML reads.
using CredentialHandle = int;

// Passwords and codes that travel with navigation routes, held in C++ under a handle. Each is held in
// storage of its own, overwritten with zeros when it is dropped and when the store goes; a handle is
// never given out twice. Main thread only.
class CredentialStore final {
public:
    CredentialStore() = default;
    ~CredentialStore();
    CredentialStore(const CredentialStore &) = delete;
    CredentialStore &operator=(const CredentialStore &) = delete;

    // Holds a copy of `secret` and returns its handle.
    CredentialHandle hold(const QString &secret);
    // A copy of the secret, or nothing for a handle that was dropped or never given out.
    std::optional<QString> value(CredentialHandle handle) const;
    bool contains(CredentialHandle handle) const { return m_secrets.count(handle) != 0; }
    // Wipes and forgets the secret; an unknown handle is ignored.
    void drop(CredentialHandle handle);
    int size() const { return static_cast<int>(m_secrets.size()); }

private:
    static void wipe(std::vector<char16_t> &text);

    std::map<CredentialHandle, std::vector<char16_t>> m_secrets;
    CredentialHandle m_last = 0;
};

} // namespace sv
