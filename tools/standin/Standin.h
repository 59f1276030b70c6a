#pragma once

// The loopback stand-in for the backend, the identity service and the telemetry intakes. One process,
// one port on 127.0.0.1; every request is journalled, and a test can script the next answers of any
// route. Modules add their routes through StandinModule.

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

struct JournalEntry {
    std::string method;
    std::string path;
    std::string query;
    std::multimap<std::string, std::string> headers; // names in lower case
    std::string body;
};

// An answer a test queued for a route: used once, before the route's own handler.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;
    bool drop = false;      // close the connection without an answer
    bool passThrough = false; // only delay, then let the route answer
    std::vector<std::pair<std::string, std::string>> headers; // besides the content type
    long long fillBytes = -1; // the body repeated (or "x" when empty) to this many bytes
    bool chunked = false;     // sent without a length
    int dripMs = 0;           // the body sent one byte at a time, this far apart (chunked)
    long long cutAfter = -1;  // the whole body's length announced, this many bytes of it sent, then closed
};

class Standin;

// The shared state: the journal, the scripted answers, and whatever a module keeps.
class Standin {
public:
    Standin(std::filesystem::path mediaDir, std::filesystem::path resourceDir);

    httplib::Server &server() { return m_server; }
    const std::filesystem::path &mediaDir() const { return m_mediaDir; }
    const std::filesystem::path &resourceDir() const { return m_resourceDir; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

    // Routes of the modules. A test's scripted answer for the request's method and path comes first.
    void get(const std::string &pattern, httplib::Server::Handler handler);
    void post(const std::string &pattern, httplib::Server::Handler handler);
    void put(const std::string &pattern, httplib::Server::Handler handler);
    void del(const std::string &pattern, httplib::Server::Handler handler);
    // Last routes: scripted answers for paths no module serves, else 404.
    void installFallbacks();

    int listen(int port); // 0 picks a free port; returns the port or -1
    void run();

    // Journals the request as it arrived; the index of its entry.
    std::size_t record(const httplib::Request &request);
    // A code the services would have e-mailed ("signup" or "reset"): printed on the standard output as
    // "CODE <kind> <email> <code>" for the person running the stand-in, and journalled as a "MAIL"
    // entry to "/__standin/mail" whose body is that line.
    void mailCode(const std::string &kind, const std::string &email, const std::string &code);
    std::vector<JournalEntry> journal() const;
    void clearJournal();
    void script(const std::string &method, const std::string &path, ScriptedAnswer answer);
    bool takeScripted(const std::string &method, const std::string &path, ScriptedAnswer &answer);

    // Lock for module state.
    std::recursive_mutex &mutex() { return m_mutex; }

    // Modules reset their state through these hooks.
    void onReset(std::function<void()> hook) { m_resetHooks.push_back(std::move(hook)); }
    void reset();

private:
    httplib::Server::Handler wrap(httplib::Server::Handler handler);
    void journalBody(const httplib::Request &request);
    bool answerScripted(const httplib::Request &request, httplib::Response &response);

    httplib::Server m_server;
    std::filesystem::path m_mediaDir;
    std::filesystem::path m_resourceDir;
    int m_port = 0;
    mutable std::recursive_mutex m_mutex;
    std::vector<JournalEntry> m_journal;
    std::map<std::pair<std::string, std::string>, std::deque<ScriptedAnswer>> m_scripts;
    std::vector<std::function<void()>> m_resetHooks;
};

// A module registers its routes when the stand-in starts. Define one with
//     static standin::StandinModule module("name", [](standin::Standin &s) { ... });
class StandinModule {
public:
    using Install = std::function<void(Standin &)>;
    StandinModule(const char *name, Install install);
    static void installAll(Standin &standin);
};

// Helpers for handlers.
void answerJson(httplib::Response &response, int status, const std::string &json);
std::string jsonEscape(const std::string &text);

} // namespace standin
