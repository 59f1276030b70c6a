#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace sv {

// The signed-in listener's tokens, as every authenticated backend call needs them. The sign-in
// service (AuthenticationManager) provides them; the application installs it at start-up, and tests
// install a fake. Both calls never throw: a failure is an absent result.
class TokenProvider {
public:
    virtual ~TokenProvider() = default;

    // The identity token of the current session, sent unchanged as the "authorization" header.
    virtual QCoro::Task<std::optional<QString>> fetchToken() = 0;
    // The identity token and the access token of the current session.
    virtual QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() = 0;

    // The installed provider; nullptr until the application installs one.
    static TokenProvider *shared() { return s_shared; }
    static void setShared(TokenProvider *provider) { s_shared = provider; }

private:
    static inline TokenProvider *s_shared = nullptr;
};

} // namespace sv
