#include "ManualClock.h"
#include "TestSupport.h"
#include "platform/BuildSettings.h"
#include "platform/FileSafety.h"
#include "services/HttpService.h"
#include "services/SonvaleModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using sv::test::runTask;

namespace {

constexpr auto kCategory = "HttpService.network: ";

class HttpServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        QFile file(media->filePath(QStringLiteral("tone.mp3")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("ID3\x04\x00 fake mp3 bytes \xff\xfb", 22));
        file.close();
        standin = new test::Standin(media->path());
    }
    static void TearDownTestSuite()
    {
        delete standin;
        delete media;
    }
    void SetUp() override { standin->reset(); }

    QString url(const QString &path) const { return standin->baseUrl() + path; }
    // The next answer of `method path`, with what Standin::Answer cannot say: headers, a body filled
    // to a size, sent without a length or a byte at a time.
    void scriptAnswer(const QString &method, const QString &path, QJsonObject answer) const
    {
        answer.insert(QStringLiteral("method"), method);
        answer.insert(QStringLiteral("path"), path);
        standin->post(QStringLiteral("/__standin/script"), QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    QStringList httpLines() const
    {
        QStringList lines;
        for (const auto &line : log.lines()) {
            if (line.startsWith(QLatin1String(kCategory)))
                lines << line.mid(int(strlen(kCategory)));
        }
        return lines;
    }

    static inline QTemporaryDir *media = nullptr;
    static inline test::Standin *standin = nullptr;
    test::LogCapture log;
    HttpService http;
};

// A build setting overridden for a scope.
struct EnvSetting {
    EnvSetting(const char *name, const char *value) : m_name(name)
    {
        qputenv(name, value);
        platform::BuildSettings::reload();
    }
    ~EnvSetting()
    {
        qunsetenv(m_name);
        platform::BuildSettings::reload();
    }
    const char *m_name;
};

struct EnvTimeout : EnvSetting {
    explicit EnvTimeout(const char *ms) : EnvSetting("SONVALE_BACKEND_TIMEOUTMS", ms) {}
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Awaits `task` and keeps its result, so a test can move the clock while the call runs.
template<typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::optional<T> *result)
{
    *result = co_await std::move(task);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(HttpRequestType, RawValuesAndStrictParsing)
{
    QStringList raw;
    for (auto type : kAllHttpRequestTypes)
        raw << rawValue(type);
    EXPECT_EQ(raw.join(QLatin1Char(',')), QStringLiteral("GET,POST,PUT,PATCH,DELETE,OPTIONS,HEAD"));
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("DELETE")), HttpRequestType::delete_);
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("post")), std::nullopt);
    EXPECT_EQ(httpRequestTypeFromRaw(QStringLiteral("TRACE")), std::nullopt);
}

TEST_F(HttpServiceTest, AddressesThatDoNotParseSendAndLogNothing)
{
    for (const QString &address : {QString(), QStringLiteral("not an address"), QStringLiteral("http://"),
                                  QStringLiteral("http://exa mple.org/x")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(runTask(http.request<QJsonDocument>(HttpRequestType::post, address)).statusCode, -1);
        EXPECT_EQ(runTask(http.download(HttpRequestType::get, address)).statusCode, -1);
    }
    EXPECT_TRUE(standin->journal().isEmpty());
    EXPECT_TRUE(httpLines().isEmpty()) << httpLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HttpServiceTest, OnlyHttpsOrLoopbackHttpIsSent)
{
    struct Case {
        QString address;
        qint64 status;
    };
    const Case cases[] = {
        {QStringLiteral("http://10.1.2.3:9/sonvale"), -3},
        {QStringLiteral("http://example.org/sonvale"), -3},
        {QStringLiteral("http://localhost.example.org/x"), -3},
        {QStringLiteral("ftp://127.0.0.1/x"), -3},
        {QStringLiteral("file:///etc/passwd"), -3},
        {QStringLiteral("data:text/plain,hello"), -3},
        // Loopback http is sent: a closed port fails in transport.
        {QStringLiteral("http://127.0.0.1:1/x"), -2},
        {QStringLiteral("http://[::1]:1/x"), -2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const auto response = runTask(http.request<QJsonDocument>(HttpRequestType::get, c.address));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_FALSE(response.data);
        const auto download = runTask(http.download(HttpRequestType::get, c.address));
        EXPECT_EQ(download.statusCode, c.status);
        EXPECT_FALSE(download.data);
    }
    EXPECT_TRUE(httpLines().contains(QStringLiteral("🌐 http download invalid")));
    EXPECT_FALSE(httpLines().filter(QStringLiteral("request to http://10.1.2.3")).size());
}

TEST_F(HttpServiceTest, RedirectsFollowTheSameAddressRule)
{
    const QString redirect = url(QStringLiteral("/__standin/redirect?to="));
    const auto followed = runTask(http.download(HttpRequestType::get, redirect + url(QStringLiteral("/media/tone.mp3"))));
    EXPECT_EQ(followed.statusCode, 200);
    EXPECT_EQ(followed.data.value_or(QByteArray()).size(), 22);

    const auto refused = runTask(http.download(HttpRequestType::get, redirect + QStringLiteral("http://10.1.2.3/x")));
    EXPECT_EQ(refused.statusCode, -2);
    EXPECT_FALSE(refused.data);
}

TEST_F(HttpServiceTest, ATokenNeverFollowsARedirectToAnotherOrigin)
{
    const HttpHeaders token = {{QStringLiteral("authorization"), QStringLiteral("id-token")}};
    const QString port = QString::number(standin->port());
    // Another host name (the same stand-in), another scheme: neither is followed with the token.
    for (const QString &target : {QStringLiteral("http://localhost:%1/sonvale").arg(port),
                                  QStringLiteral("https://127.0.0.1:%1/sonvale").arg(port)}) {
        SCOPED_TRACE(target.toStdString());
        standin->reset();
        scriptAnswer(QStringLiteral("POST"), QStringLiteral("/sonvale"),
                     {{QStringLiteral("status"), 307}, {QStringLiteral("body"), QStringLiteral("{}")},
                      {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), target}}}});
        const auto refused = runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/sonvale")),
                                                                 token, QByteArray("{}")));
        EXPECT_EQ(refused.statusCode, -2);
        EXPECT_EQ(refused.failure, HttpFailure::redirectRefused);
        EXPECT_EQ(standin->journal().size(), 1);
    }

    // The same origin keeps the token.
    standin->reset();
    scriptAnswer(QStringLiteral("POST"), QStringLiteral("/sonvale"),
                 {{QStringLiteral("status"), 307}, {QStringLiteral("headers"), QJsonObject{{QStringLiteral("Location"), QStringLiteral("/moved")}}}});
    const auto moved = runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/sonvale")), token,
                                                           QByteArray("{\"a\":1}")));
    EXPECT_EQ(moved.statusCode, 404);
    const auto followed = standin->requests(QStringLiteral("/moved"));
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed[0].method, QStringLiteral("POST"));
    EXPECT_EQ(followed[0].header(QStringLiteral("authorization")), QStringLiteral("id-token"));
    EXPECT_EQ(followed[0].body, QByteArray("{\"a\":1}"));

    // A call without a token may change host.
    scriptAnswer(QStringLiteral("GET"), QStringLiteral("/media/elsewhere.mp3"),
                 {{QStringLiteral("status"), 302},
                  {QStringLiteral("headers"),
                   QJsonObject{{QStringLiteral("Location"), QStringLiteral("http://localhost:%1/media/tone.mp3").arg(port)}}}});
    const auto file = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/elsewhere.mp3"))));
    EXPECT_EQ(file.statusCode, 200);
    EXPECT_EQ(file.data.value_or(QByteArray()).size(), 22);
}

TEST_F(HttpServiceTest, EveryStatusComesBackAsItselfWithItsBody)
{
    struct Case {
        int status;
        QJsonObject headers;
    };
    const Case cases[] = {
        {407, {{QStringLiteral("Proxy-Authenticate"), QStringLiteral("Basic realm=\"x\"")}}},
        {407, {}},
        {302, {}}, // a redirect without a target
        {301, {}},
        {401, {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Basic realm=\"x\"")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const QString body = QStringLiteral(R"({"success":false,"message":"status %1"})").arg(c.status);
        const QJsonObject answer{{QStringLiteral("status"), c.status},
                                 {QStringLiteral("body"), body},
                                 {QStringLiteral("headers"), c.headers}};
        scriptAnswer(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
        const auto response = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
        EXPECT_EQ(response.statusCode, c.status);
        ASSERT_TRUE(response.data);
        EXPECT_EQ(response.data->message, QStringLiteral("status %1").arg(c.status));

        scriptAnswer(QStringLiteral("GET"), QStringLiteral("/media/page"), answer);
        const auto download = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/page"))));
        EXPECT_EQ(download.statusCode, c.status);
        EXPECT_EQ(download.data.value_or(QByteArray()), body.toUtf8());
    }
}

TEST_F(HttpServiceTest, AnAnswerPastItsLimitFailsClearly)
{
    EnvSetting limit("SONVALE_BACKEND_MAXANSWERBYTES", "1000");
    struct Case {
        int bytes;
        bool chunked; // no length announced: the limit is found while reading
        qint64 status;
    };
    const Case cases[] = {{1000, false, 200}, {1001, false, -2}, {1000, true, 200}, {300000, true, -2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.chunked ? " chunked" : ""));
        log.clear();
        scriptAnswer(QStringLiteral("POST"), QStringLiteral("/sonvale"),
                     {{QStringLiteral("fillBytes"), c.bytes}, {QStringLiteral("chunked"), c.chunked}});
        const auto response = runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_FALSE(response.data);
        EXPECT_EQ(response.failure, c.status < 0 ? HttpFailure::tooLarge : HttpFailure::none);
        EXPECT_EQ(httpLines().contains(QStringLiteral("🌐 answer larger than 1000 bytes")), c.status < 0);
    }
}

TEST_F(HttpServiceTest, DownloadsStreamIntoAFileKeptOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.mp3"));
    const auto reset = [&] {
        QFile::remove(path);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    };
    struct Case {
        int status;
        int bytes;
        bool chunked;
        qint64 expected;
        HttpFailure failure;
    };
    const Case cases[] = {
        {200, 300000, true, 200, HttpFailure::none},
        {200, 300001, false, -2, HttpFailure::tooLarge},
        {200, 900000, true, -2, HttpFailure::tooLarge},
        {404, 100, false, 404, HttpFailure::none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.bytes));
        reset();
        scriptAnswer(QStringLiteral("GET"), QStringLiteral("/media/big.mp3"),
                     {{QStringLiteral("status"), c.status}, {QStringLiteral("body"), QStringLiteral("0123456789")},
                      {QStringLiteral("fillBytes"), c.bytes}, {QStringLiteral("chunked"), c.chunked}});
        platform::AtomicFile file(path);
        const HttpFileDownload result =
            runTask(http.downloadToFile(HttpRequestType::get, url(QStringLiteral("/media/big.mp3")), file, 300000));
        EXPECT_EQ(result.statusCode, c.expected);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(contents(path), QByteArray("old")) << "untouched until committed";
        if (c.expected == 200) {
            EXPECT_EQ(result.size, c.bytes);
            ASSERT_TRUE(file.commit());
            EXPECT_EQ(contents(path), QByteArray("0123456789").repeated(30000));
            EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        }
        EXPECT_FALSE(file.isOpen() && c.expected < 0);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("track.mp3")}) << "nothing half-written is left";
    EXPECT_TRUE(httpLines().contains(QStringLiteral("🌐 answer larger than 300000 bytes")));
}

TEST_F(HttpServiceTest, EveryCallEndsByItsOverallDeadline)
{
    test::ScopedManualClock clock;
    QTemporaryDir dir;
    // Answers that arrive a byte every 50 ms: the idle time-out alone would never end them.
    const QJsonObject drip{{QStringLiteral("fillBytes"), 100000}, {QStringLiteral("dripMs"), 50}};
    scriptAnswer(QStringLiteral("POST"), QStringLiteral("/sonvale"), drip);
    scriptAnswer(QStringLiteral("GET"), QStringLiteral("/media/slow.mp3"), drip);

    std::optional<HttpResponse<QJsonDocument>> answer;
    std::optional<HttpFileDownload> download;
    platform::AtomicFile file(dir.filePath(QStringLiteral("slow.mp3")));
    auto calls = storeResult(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/sonvale"))), &answer);
    auto downloads = storeResult(http.downloadToFile(HttpRequestType::get, url(QStringLiteral("/media/slow.mp3")), file,
                                                     HttpService::downloadLimit(DownloadKind::track)),
                                 &download);
    ASSERT_TRUE(test::waitUntil([&] { return standin->journal().size() == 2; }));

    clock.clock.advance(HttpService::requestDeadlineMs() - 1);
    EXPECT_FALSE(answer);
    clock.clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->statusCode, -2);
    EXPECT_EQ(answer->failure, HttpFailure::deadline);
    EXPECT_FALSE(download) << "a download has a deadline of its own";

    clock.clock.advance(HttpService::downloadDeadlineMs() - HttpService::requestDeadlineMs());
    ASSERT_TRUE(test::waitUntil([&] { return download.has_value(); }));
    EXPECT_EQ(download->statusCode, -2);
    EXPECT_EQ(download->failure, HttpFailure::deadline);
    EXPECT_EQ(entries(dir.path()), QStringList());
    EXPECT_EQ(httpLines().filter(QStringLiteral("🌐 no complete answer within ")).size(), 2);
}

TEST_F(HttpServiceTest, DroppedConnectionAndTimeOutGiveMinusTwo)
{
    // Qt's network access sends a request again (up to three times) when its connection closes before
    // any of the answer came: every attempt is dropped.
    test::Standin::Answer drop;
    drop.drop = true;
    drop.times = 4;
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), drop);
    auto dropped = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale")),
                                                                 std::nullopt, QByteArray("{}")));
    EXPECT_EQ(dropped.statusCode, -2);
    EXPECT_FALSE(dropped.data);

    standin->script(QStringLiteral("GET"), QStringLiteral("/media/tone.mp3"), drop);
    EXPECT_EQ(runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3")))).statusCode, -2);

    standin->reset(); // drops not taken
    EnvTimeout shortTimeout("300");
    test::Standin::Answer slow;
    slow.delayMs = 2500;
    slow.body = R"({"success":true})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), slow);
    auto late = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
    EXPECT_EQ(late.statusCode, -2);
    EXPECT_FALSE(late.data);

    const QStringList lines = httpLines();
    EXPECT_EQ(lines.filter(QStringLiteral("]🌐 http request failed")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 http download failed")));
    EXPECT_TRUE(lines.filter(QStringLiteral("statuscode")).isEmpty());
}

TEST_F(HttpServiceTest, DefaultAndExtraHeadersOnTheWire)
{
    const HttpHeaders extra = {{QString(), QStringLiteral("dropped")},
                               {QStringLiteral("accept"), QStringLiteral("text/plain")},
                               {QStringLiteral("authorization"), QStringLiteral("id-token")}};
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/a")), extra, QByteArray("{}")));
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/b")), HttpHeaders{}));
    runTask(http.requestRaw<QJsonDocument>(HttpRequestType::put, url(QStringLiteral("/c")), std::nullopt, std::nullopt,
                                           {{QStringLiteral("x-base"), QStringLiteral("1")}, {QString(), QStringLiteral("bad")}}));
    runTask(http.requestRaw<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/d")), std::nullopt, std::nullopt, {}));
    runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3"))));

    const auto journal = standin->journal();
    ASSERT_EQ(journal.size(), 5);
    const auto &a = journal[0];
    EXPECT_EQ(a.method, QStringLiteral("POST"));
    EXPECT_EQ(a.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
    EXPECT_EQ(a.header(QStringLiteral("accept")), QStringLiteral("text/plain")); // the caller's value wins
    EXPECT_EQ(a.header(QStringLiteral("authorization")), QStringLiteral("id-token"));
    EXPECT_EQ(a.body, QByteArray("{}"));

    for (const auto &r : {journal[1], journal[3]}) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(r.header(QStringLiteral("content-type")), QStringLiteral("application/json"));
        EXPECT_EQ(r.header(QStringLiteral("accept")), QStringLiteral("application/json, text/plain, */*"));
        EXPECT_FALSE(r.headers.contains(QStringLiteral("authorization")));
    }

    const auto &c = journal[2];
    EXPECT_EQ(c.method, QStringLiteral("PUT"));
    EXPECT_EQ(c.header(QStringLiteral("x-base")), QStringLiteral("1"));
    EXPECT_FALSE(c.headers.contains(QString())); // an empty base header name is skipped
    EXPECT_FALSE(a.headers.contains(QString()));
    EXPECT_FALSE(c.headers.contains(QStringLiteral("content-type")));
    EXPECT_NE(c.header(QStringLiteral("accept")), QStringLiteral("application/json, text/plain, */*"));

    const auto &d = journal[4];
    EXPECT_EQ(d.method, QStringLiteral("GET"));
    EXPECT_EQ(d.header(QStringLiteral("accept")), QStringLiteral("*/*"));
    EXPECT_FALSE(d.headers.contains(QStringLiteral("content-type")));
}

// The stand-in's journal is what every test reads of the wire: requests to one path at the same time
// each keep their own body.
TEST_F(HttpServiceTest, TheJournalKeepsEachBodyOfRequestsSentAtOnce)
{
    QNetworkAccessManager manager;
    QStringList sent;
    int finished = 0;
    constexpr int kRequests = 48;
    for (int i = 0; i < kRequests; ++i) {
        QNetworkRequest request(QUrl(url(QStringLiteral("/user/update"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        sent << QStringLiteral("{\"n\":%1}").arg(i);
        QNetworkReply *reply = manager.post(request, sent.back().toUtf8());
        QObject::connect(reply, &QNetworkReply::finished, reply, [&finished, reply] {
            ++finished;
            reply->deleteLater();
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished == kRequests; }, 20000));
    QStringList journalled;
    for (const auto &request : standin->requests(QStringLiteral("/user/update")))
        journalled << QString::fromUtf8(request.body);
    journalled.sort();
    sent.sort();
    EXPECT_EQ(journalled, sent);
}

TEST_F(HttpServiceTest, AnswersDecodeWhateverTheStatus)
{
    struct Case {
        int status;
        QByteArray body;
        bool decodes;
    };
    const Case cases[] = {
        {200, R"({"success":true,"message":"hi"})", true},
        {401, R"({"success":false})", true},
        {500, R"({"success":true,"extra":[1,2]})", true},
        {200, R"({"success":"true"})", false},
        {404, "<html><body>Not Found</body></html>", false},
        {204, "", false},
        {200, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString() + " " + std::to_string(c.status));
        log.clear();
        test::Standin::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
        const auto response = runTask(http.request<SonvaleUserRequestModel>(HttpRequestType::post, url(QStringLiteral("/sonvale"))));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.data.has_value(), c.decodes);
        EXPECT_EQ(httpLines().filter(QStringLiteral("🌐 parsing error: ")).size(), c.decodes ? 0 : 1);
        EXPECT_EQ(httpLines().filter(QStringLiteral("]🌐 statuscode: %1").arg(c.status)).size(), 1);
    }
}

TEST_F(HttpServiceTest, DownloadReturnsBytesWithAnyStatus)
{
    const auto ok = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/tone.mp3"))));
    EXPECT_EQ(ok.statusCode, 200);
    ASSERT_TRUE(ok.data);
    EXPECT_EQ(ok.data->size(), 22);

    const auto missing = runTask(http.download(HttpRequestType::get, url(QStringLiteral("/media/missing.mp3"))));
    EXPECT_EQ(missing.statusCode, 404);
    ASSERT_TRUE(missing.data);
    EXPECT_TRUE(missing.data->contains("Not Found"));

    const QStringList lines = httpLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 GET download to %1").arg(url(QStringLiteral("/media/tone.mp3")))));
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 downloaded 22b")));
    EXPECT_TRUE(lines.contains(QStringLiteral("🌐 downloaded %1b").arg(missing.data->size())));
}

TEST_F(HttpServiceTest, SecretsNeverReachTheLogOrStdout)
{
    test::StdoutCapture out;
    test::Standin::Answer answer;
    answer.body = R"({"success":true,"access_token":"S-answer-at","user":{"refresh_token":"S-answer-rt","code":7},)"
                  R"("message":"hello"})";
    standin->script(QStringLiteral("POST"), QStringLiteral("/user/change-password"), answer);
    const QByteArray body = R"({
        "old_password": "S-old", "new_password": "S-new", "access_token": "S-at",
        "nested": {"list": [{"password": "S-pw", "code": "S-123456"}], "mac_push_token": "S-push"},
        "email": "ada@example.org"
    })";
    const auto response = runTask(http.request<SonvaleUserRequestModel>(
        HttpRequestType::post, url(QStringLiteral("/user/change-password?signature=S-query")),
        HttpHeaders{{QStringLiteral("Authorization"), QStringLiteral("S-id-token")}}, body));
    ASSERT_EQ(response.statusCode, 200);
    ASSERT_TRUE(response.data);
    EXPECT_EQ(standin->requests(QStringLiteral("/user/change-password")).value(0).header(QStringLiteral("authorization")),
              QStringLiteral("S-id-token"));

    // Invalid UTF-8 body: no body line at all.
    runTask(http.request<QJsonDocument>(HttpRequestType::post, url(QStringLiteral("/x")), std::nullopt, QByteArray("\xff\xfe", 2)));

    const QStringList lines = httpLines();
    const QString all = log.lines().join(QLatin1Char('\n')) + out.text();
    EXPECT_FALSE(all.contains(QLatin1String("S-"))) << all.toStdString();

    const QString address = url(QStringLiteral("/user/change-password"));
    ASSERT_EQ(lines.filter(QStringLiteral("]🌐 POST request to ")).size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('[')) && lines[0].endsWith(QStringLiteral("]🌐 POST request to ") + address))
        << lines[0].toStdString();
    const QString headers = lines.filter(QStringLiteral("]🌐 headers: ")).value(0);
    EXPECT_TRUE(headers.contains(QStringLiteral(R"("Authorization": "***")"))) << headers.toStdString();
    EXPECT_TRUE(headers.contains(QStringLiteral(R"("content-type": "application/json")"))) << headers.toStdString();
    const QStringList bodies = lines.filter(QStringLiteral("]🌐 body: "));
    ASSERT_EQ(bodies.size(), 1);
    for (const char *member : {R"("old_password":"***")", R"("new_password":"***")", R"("access_token":"***")",
                               R"("password":"***")", R"("code":"***")", R"("mac_push_token":"***")",
                               R"("email":"ada@example.org")"})
        EXPECT_TRUE(bodies[0].contains(QLatin1String(member))) << member << " in " << bodies[0].toStdString();
    const QString answerLine = lines.filter(QStringLiteral("]🌐 response: ")).value(0);
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("refresh_token":"***")"))) << answerLine.toStdString();
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("code":"***")")));
    EXPECT_TRUE(answerLine.contains(QStringLiteral(R"("message":"hello")")));
}

TEST(HttpServiceMasking, TextThatIsNotJsonIsMaskedByMember)
{
    const QString cut = QStringLiteral(R"({"email":"a","password":"p\"w","code": 123456, "id_token":"t)");
    const QString masked = HttpService::maskedBody(cut);
    EXPECT_EQ(masked, QStringLiteral(R"({"email":"a","password":"***","code": "***", "id_token":"***")"));
}
