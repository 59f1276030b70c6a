#pragma once

// The stand-in's account table, shared by the backend module (sign-up, codes, password change, deletion)
// and the identity module (sign-in, tokens, password reset, sign-up code resend): an account created and
// confirmed through the backend signs in through the identity protocol, and a password set on either
// side holds on the other. Addresses are looked up without regard to case. Reach the table only through
// users(standin), which holds the stand-in's lock for as long as the accessor lives.

#include "Standin.h"

#include <cctype>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace standin {

inline std::string randomDigits(int count);
inline std::string newUid();
inline std::string newSub();

struct User {
    std::string email;
    std::string firstName;
    std::string lastName;
    std::string password; // the stand-in keeps it to derive the sign-in verifier and check changes
    bool confirmed = false;
    std::string code; // the current 6-digit confirmation code
    std::string uid = newUid();

    // The identity service's view of the account.
    std::string sub = newSub(); // subject of its tokens and the user id of the password exchange
    std::string saltHex;        // of the password exchange; made on first sign-in
    std::string challenge;      // a challenge to answer with after the password (tests)
    bool resetRequired = false; // the service demands a password reset after the password (tests)
    std::string deliveryMedium = "EMAIL";
};

inline std::string lowerCase(std::string text)
{
    for (auto &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct UsersTable {
    std::map<std::string, User> byEmail;
    // Identity tokens issued by the identity module, to the e-mail address they belong to; the backend
    // routes use it to find the listener behind an "authorization" header.
    std::map<std::string, std::string> emailByToken;

    User *find(const std::string &email)
    {
        auto it = byEmail.find(lowerCase(email));
        return it == byEmail.end() ? nullptr : &it->second;
    }
    User *findBySub(const std::string &sub)
    {
        for (auto &[email, user] : byEmail) {
            if (user.sub == sub)
                return &user;
        }
        return nullptr;
    }
    // Adds or replaces the account of user.email.
    User &put(User user)
    {
        auto &slot = byEmail[lowerCase(user.email)];
        slot = std::move(user);
        return slot;
    }
    void erase(const std::string &email)
    {
        const std::string key = lowerCase(email);
        if (byEmail.erase(key) == 0)
            return;
        for (auto it = emailByToken.begin(); it != emailByToken.end();)
            it = lowerCase(it->second) == key ? emailByToken.erase(it) : std::next(it);
    }
    User *findByToken(const std::string &token)
    {
        auto it = emailByToken.find(token);
        return it == emailByToken.end() ? nullptr : find(it->second);
    }
    void clear()
    {
        byEmail.clear();
        emailByToken.clear();
    }
};

inline std::string randomDigits(int count)
{
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    for (int i = 0; i < count; ++i)
        text += char('0' + digit(engine));
    return text;
}

inline std::string newUid()
{
    return randomDigits(8) + "-" + randomDigits(4) + "-" + randomDigits(4) + "-" + randomDigits(12);
}

// A random version-4 UUID in its text form.
inline std::string newSub()
{
    static std::mt19937_64 engine{std::random_device{}()};
    static const char *hex = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 32; ++i) {
        int nibble = int(engine() & 0xf);
        if (i == 12)
            nibble = 4;
        else if (i == 16)
            nibble = 8 | (nibble & 3);
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += hex[nibble];
    }
    return text;
}

class UsersAccess {
public:
    UsersAccess(std::recursive_mutex &mutex, UsersTable &table) : m_lock(mutex), m_table(table) {}
    UsersTable *operator->() { return &m_table; }
    UsersTable &operator*() { return m_table; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    UsersTable &m_table;
};

// The table, locked. Cleared by the stand-in's reset (the backend module registers the hook).
inline UsersAccess users(Standin &standin)
{
    static UsersTable table;
    return UsersAccess(standin.mutex(), table);
}

} // namespace standin
