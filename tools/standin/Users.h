#pragma once

// The stand-in's account table, shared by the backend module (sign-up, codes, password change, deletion)
// and the identity module (sign-in). Reach it only through users(standin), which holds the stand-in's
// lock for as long as the accessor lives.

#include "Standin.h"

#include <map>
#include <mutex>
#include <random>
#include <string>

namespace standin {

struct User {
    std::string email;
    std::string firstName;
    std::string lastName;
    std::string password;
    bool confirmed = false;
    std::string code; // the current 6-digit confirmation code
    std::string uid;
};

struct UsersTable {
    std::map<std::string, User> byEmail;
    // Identity tokens issued by the identity module, to the e-mail address they belong to; the backend
    // routes use it to find the listener behind an "authorization" header.
    std::map<std::string, std::string> emailByToken;

    User *find(const std::string &email)
    {
        auto it = byEmail.find(email);
        return it == byEmail.end() ? nullptr : &it->second;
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
