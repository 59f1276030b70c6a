#include "Standin.h"

#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

namespace standin {

namespace {

// The list is a function-local static so that it exists as soon as the first StandinModule at
// namespace scope registers, whichever source file is initialised first.
std::vector<std::pair<const char *, StandinModule::Install>> &modules()
{
    static std::vector<std::pair<const char *, StandinModule::Install>> list;
    return list;
}

std::string lower(std::string text)
{
    // std::tolower is undefined for negative values, so the character goes in as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

QJsonObject entryJson(const JournalEntry &entry)
{
    QJsonObject headers;
    // A JSON object holds one value per name: of a header that was sent twice, the last one in the
    // map remains.
    for (const auto &[name, value] : entry.headers)
        headers.insert(QString::fromStdString(name), QString::fromStdString(value));
    QJsonObject object;
    object.insert(QStringLiteral("method"), QString::fromStdString(entry.method));
    object.insert(QStringLiteral("path"), QString::fromStdString(entry.path));
    object.insert(QStringLiteral("query"), QString::fromStdString(entry.query));
    object.insert(QStringLiteral("headers"), headers);
    object.insert(QStringLiteral("body"), QString::fromStdString(entry.body));
    return object;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "/__standin/journal" passes, "/media/x" does not.
bool isControl(const std::string &path) { return path.rfind("/__standin/", 0) == 0; }

// httplib reads a request's body after the pre-routing handler, so the journal entry made there gets
// its body later on the same thread (one request at a time runs on a thread).
thread_local std::size_t t_pendingEntry = std::size_t(-1);

} // namespace

StandinModule::StandinModule(const char *name, Install install) { modules().emplace_back(name, std::move(install)); }

// Modules from different source files register in no fixed order, so a module's routes must not
// rely on coming before or after another's.
void StandinModule::installAll(Standin &standin)
{
    for (auto &[name, install] : modules())
        install(standin);
}

void answerJson(httplib::Response &response, int status, const std::string &json)
{
    response.status = status;
    response.set_content(json, "application/json");
}

std::string jsonEscape(const std::string &text)
{
    // The text is serialised as a one-element array and the two characters at each end are cut
    // off: a"b becomes ["a\"b"], 8 characters, of which the middle 4, a\"b, are returned. The
    // caller puts its own quotes around the result.
    const QByteArray quoted = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return quoted.mid(2, quoted.size() - 4).toStdString();
}

Standin::Standin(std::filesystem::path mediaDir, std::filesystem::path resourceDir)
    : m_mediaDir(std::move(mediaDir)), m_resourceDir(std::move(resourceDir))
{
    // Scripted delays and drips sleep on the worker thread that serves them, so several workers
    // are needed for other requests to go on meanwhile. httplib takes ownership of the pool.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(16); };

    // Every request but the control routes is journalled as it arrives; its body joins the entry once
    // httplib has read it (in the route's handler, or after routing).
    m_server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        if (!isControl(request.path))
            t_pendingEntry = record(request); // its own entry, whatever other threads journal meanwhile
        return httplib::Server::HandlerResponse::Unhandled;
    });

    m_server.set_post_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        // Catches bodies that no wrapped handler has journalled; a body already stored is left as
        // it is.
        journalBody(request);
        // The thread will serve other requests. This value is larger than any index, so
        // journalBody() finds no entry until the next record().
        t_pendingEntry = std::size_t(-1);
    });

    // Control routes for tests.
    m_server.Get("/__standin/journal", [this](const httplib::Request &, httplib::Response &response) {
        QJsonArray entries;
        for (const auto &entry : journal())
            entries.append(entryJson(entry));
        response.set_content(QJsonDocument(entries).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    m_server.Post("/__standin/reset", [this](const httplib::Request &, httplib::Response &response) {
        reset();
        response.set_content("{}", "application/json");
    });
    m_server.Post("/__standin/script", [this](const httplib::Request &request, httplib::Response &response) {
        // Text that is not a JSON object parses to an empty one, and each field read below then
        // takes its default.
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        ScriptedAnswer answer;
        answer.status = o.value(QStringLiteral("status")).toInt(200);
        answer.body = o.value(QStringLiteral("body")).toString().toStdString();
        answer.contentType = o.value(QStringLiteral("contentType")).toString(QStringLiteral("application/json")).toStdString();
        answer.delayMs = o.value(QStringLiteral("delayMs")).toInt(0);
        answer.drop = o.value(QStringLiteral("drop")).toBool(false);
        answer.passThrough = o.value(QStringLiteral("passThrough")).toBool(false);
        const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            answer.headers.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
        // -1 switches filling off, while 0 is a real size and gives an empty body.
        answer.fillBytes = o.value(QStringLiteral("fillBytes")).toInteger(-1);
        answer.chunked = o.value(QStringLiteral("chunked")).toBool(false);
        answer.dripMs = std::max(0, o.value(QStringLiteral("dripMs")).toInt(0));
        answer.cutAfter = o.value(QStringLiteral("cutAfter")).toInteger(-1);
        // At least one answer is queued even for 0 or a negative count; 3 queues three copies,
        // used up by three requests.
        const int times = std::max(1, o.value(QStringLiteral("times")).toInt(1));
        for (int i = 0; i < times; ++i)
            script(o.value(QStringLiteral("method")).toString(QStringLiteral("POST")).toStdString(),
                   o.value(QStringLiteral("path")).toString().toStdString(), answer);
        response.set_content("{}", "application/json");
    });

    // Generated media files: GET /media/<plain name>.
    get(R"(/media/([A-Za-z0-9_.\-]+))", [this](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.matches[1];
        // The pattern has no slash but admits dots, so ".." would match it; a name such as "a..b"
        // is refused as well.
        if (name.find("..") != std::string::npos) {
            response.status = 404;
            return;
        }
        const auto path = m_mediaDir / name;
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (!file) {
            response.status = 404;
            response.set_content("<html><body>Not Found</body></html>", "text/html");
            return;
        }
        std::string bytes;
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
        // The length test comes first because size() - 4 would wrap round for a shorter name.
        // Whatever is neither .m4a nor .jpg goes out as MP3.
        const bool m4a = name.size() > 4 && name.substr(name.size() - 4) == ".m4a";
        const bool jpg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
        response.set_content(bytes, m4a ? "audio/mp4" : jpg ? "image/jpeg" : "audio/mpeg");
    });
}

void Standin::mailCode(const std::string &kind, const std::string &email, const std::string &code)
{
    const std::string line = "CODE " + kind + ' ' + email + ' ' + code;
    {
        // The sign-up handlers call this while they already hold the mutex through users(), which
        // works only because it is recursive.
        std::lock_guard lock(m_mutex);
        JournalEntry entry;
        entry.method = "MAIL";
        entry.path = "/__standin/mail";
        entry.body = line;
        m_journal.push_back(std::move(entry));
    }
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered, so without the flush a reading process could wait long for the
    // code.
    std::fflush(stdout);
}

// Runs up to twice for a request, from wrap() and after routing. The test for an empty stored body
// turns the second run into a no-op.
void Standin::journalBody(const httplib::Request &request)
{
    if (isControl(request.path) || request.body.empty())
        return;
    std::lock_guard lock(m_mutex);
    const std::size_t index = t_pendingEntry;
    // A reset since the request arrived may have emptied the journal, leaving the index past its
    // end or on an entry for another path; the body is dropped then.
    if (index < m_journal.size() && m_journal[index].path == request.path && m_journal[index].body.empty())
        m_journal[index].body = request.body;
}

// True means the response is complete and the route's handler must not run. A scripted answer is
// used up by the request even when it only delays and passes through.
bool Standin::answerScripted(const httplib::Request &request, httplib::Response &response)
{
    ScriptedAnswer answer;
    if (!takeScripted(request.method, request.path, answer))
        return false;
    // The sleep comes after takeScripted() has released the mutex, so other requests are not held
    // up.
    if (answer.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
    if (answer.passThrough)
        return false;
    if (answer.drop) {
        // Promise a body and send none: the client sees the connection close mid-answer.
        response.set_content_provider(1024, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
        return true;
    }
    response.status = answer.status;
    for (const auto &[name, value] : answer.headers)
        response.set_header(name, value);
    std::string body = answer.body;
    if (answer.fillBytes >= 0) {
        // The unit is repeated past the size and then trimmed: "ab" with fillBytes 5 grows to
        // "ababab" and is cut to "ababa".
        const std::string unit = body.empty() ? std::string("x") : body;
        body.clear();
        body.reserve(size_t(answer.fillBytes));
        while (body.size() < size_t(answer.fillBytes))
            body += unit;
        body.resize(size_t(answer.fillBytes));
    }
    if (answer.cutAfter >= 0) {
        // The answer ends half-way: the connection closes once the first bytes are out.
        const size_t cut = std::min(size_t(answer.cutAfter), body.size());
        // The length has to be read before the body is moved into the lambda. With 10 bytes and
        // cutAfter 3, 10 are announced, 3 are written, and the next call, at offset 3, returns
        // false and ends the connection.
        const size_t length = body.size();
        response.set_content_provider(
            length, answer.contentType, [body = std::move(body), cut](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset >= cut)
                    return false;
                return sink.write(body.data() + offset, cut - offset);
            });
        return true;
    }
    if (!answer.chunked && answer.dripMs == 0) {
        response.set_content(body, answer.contentType.c_str());
        return true;
    }
    // Without a length, in pieces of 64 KiB, or a byte at a time while the client still listens.
    const int dripMs = answer.dripMs;
    response.set_chunked_content_provider(
        answer.contentType, [body = std::move(body), dripMs](size_t offset, httplib::DataSink &sink) {
            // httplib keeps calling the provider until done() is called, so this is what ends the
            // answer.
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            if (dripMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
                // One byte goes out per call, so 5 bytes at 100 ms take about half a second. The
                // is_writable() test frees the worker once the client has gone.
                return sink.is_writable() && sink.write(body.data() + offset, 1);
            }
            return sink.write(body.data() + offset, std::min<size_t>(65536, body.size() - offset));
        });
    return true;
}

httplib::Server::Handler Standin::wrap(httplib::Server::Handler handler)
{
    return [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
        // The body is journalled before any scripted delay, so a test can read it while the answer
        // is still pending.
        journalBody(request);
        if (answerScripted(request, response))
            return;
        handler(request, response);
    };
}

// This and the next three go through wrap(), which makes their routes scriptable. The
// constructor's control routes are registered on m_server directly and cannot be scripted.
void Standin::get(const std::string &pattern, httplib::Server::Handler handler) { m_server.Get(pattern, wrap(std::move(handler))); }
void Standin::post(const std::string &pattern, httplib::Server::Handler handler) { m_server.Post(pattern, wrap(std::move(handler))); }
void Standin::put(const std::string &pattern, httplib::Server::Handler handler) { m_server.Put(pattern, wrap(std::move(handler))); }
void Standin::del(const std::string &pattern, httplib::Server::Handler handler) { m_server.Delete(pattern, wrap(std::move(handler))); }

// httplib takes the first pattern that matches, in order of registration, so these must come last
// or they would hide later routes.
void Standin::installFallbacks()
{
    // A path no module serves can still be scripted; otherwise it is not found.
    const auto notFound = [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("<html><body>Not Found</body></html>", "text/html");
    };
    get(".*", notFound);
    post(".*", notFound);
    put(".*", notFound);
    del(".*", notFound);
}

int Standin::listen(int port)
{
    // Only binds, so the port is known before run() starts serving. A failure gives -1 on both
    // branches.
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    return m_port;
}

// Blocks while the server runs and needs a successful listen() before it.
void Standin::run() { m_server.listen_after_bind(); }

std::size_t Standin::record(const httplib::Request &request)
{
    JournalEntry entry;
    entry.method = request.method;
    entry.path = request.path;
    // Built from httplib's decoded parameters, which are sorted by name, so it can differ from the
    // raw text: "b=2&a=x%20y" is journalled as "a=x y&b=2".
    for (const auto &[name, value] : request.params)
        entry.query += (entry.query.empty() ? "" : "&") + name + "=" + value;
    for (const auto &[name, value] : request.headers) {
        const std::string key = lower(name);
        // httplib adds these four itself to describe the connection; the client did not send them.
        if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port")
            continue;
        entry.headers.emplace(key, value);
    }
    entry.body = request.body;
    std::lock_guard lock(m_mutex);
    m_journal.push_back(std::move(entry));
    // Read under the same lock as the push, so the index is that of this entry even when other
    // threads journal at the same time.
    return m_journal.size() - 1;
}

std::vector<JournalEntry> Standin::journal() const
{
    std::lock_guard lock(m_mutex);
    return m_journal;
}

void Standin::clearJournal()
{
    std::lock_guard lock(m_mutex);
    m_journal.clear();
}

void Standin::script(const std::string &method, const std::string &path, ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    // The key is the exact method and path, not a route pattern: a script for "/media/song-1.mp3"
    // leaves "/media/song-2.mp3" alone.
    m_scripts[{method, path}].push_back(std::move(answer));
}

// Hands out answers in the order they were queued. On false, `answer` is left untouched.
bool Standin::takeScripted(const std::string &method, const std::string &path, ScriptedAnswer &answer)
{
    std::lock_guard lock(m_mutex);
    auto it = m_scripts.find({method, path});
    if (it == m_scripts.end() || it->second.empty())
        return false;
    answer = std::move(it->second.front());
    it->second.pop_front();
    return true;
}

void Standin::reset()
{
    std::lock_guard lock(m_mutex);
    m_journal.clear();
    m_scripts.clear();
    // Hooks run with the mutex held, so they may change module state directly; one that calls
    // users() locks it a second time, which the recursive mutex allows.
    for (auto &hook : m_resetHooks)
        hook();
}

} // namespace standin
