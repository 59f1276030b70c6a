#include "appcore/CredentialStore.h"

namespace sv {

CredentialStore::~CredentialStore()
{
    for (auto &[handle, text] : m_secrets)
        wipe(text);
}

void CredentialStore::wipe(std::vector<char16_t> &text)
{
    // Through a volatile pointer, so the stores are not dropped as dead writes before the release.
    volatile char16_t *characters = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        characters[i] = 0;
    text.clear();
}

CredentialHandle CredentialStore::hold(const QString &secret)
{
    // A copy of the characters alone: the caller's string (and whatever shares it) stays with the caller.
    std::vector<char16_t> text(secret.utf16(), secret.utf16() + secret.size());
    const CredentialHandle handle = ++m_last;
    m_secrets.emplace(handle, std::move(text));
    return handle;
}

std::optional<QString> CredentialStore::value(CredentialHandle handle) const
{
    const auto found = m_secrets.find(handle);
    if (found == m_secrets.end())
        return std::nullopt;
    const std::vector<char16_t> &text = found->second;
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

void CredentialStore::drop(CredentialHandle handle)
{
    const auto found = m_secrets.find(handle);
    if (found == m_secrets.end())
        return;
    wipe(found->second);
    m_secrets.erase(found);
}

} // namespace sv
